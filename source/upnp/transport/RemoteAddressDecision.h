#pragma once
// Whether an address that another server names for one of its items (a resource, album
// art, a feed's link, a photo service's picture) may be opened. A stranger on the network
// chooses these texts, so only web addresses are used and nothing local is ever opened:
// - The scheme is "http" or "https" in any case, followed by "//" and a host; anything
//   else (a plain path, "file:", "javascript:", "data:", "ftp:"...) is NotWebAddress.
// - The host is an IPv4 address in any form a resolver takes ("127.1", "0x7f000001"), a
//   bracketed IPv6 address, or a name of letters, digits, "-", "_" and "."; an optional
//   user part before "@" is skipped; the port is 1 to 65535 (80 or 443 when absent).
//   Blanks, control characters, "\" or "%" anywhere before the path, or a bad port, make
//   the address Malformed.
// - The machine itself: loopback (127/8, "localhost" and names under it, "::1", an IPv4
//   loopback mapped into IPv6), "this host" (0/8, "::") and any of the machine's own
//   addresses. Such an address is Loopback unless the peer allow-list lists it (IPv6 and
//   names cannot be listed), as the servers refuse loopback peers unless listed; even then
//   it is OwnServer when its port is one of the program's own servers' ports, since a
//   stranger must not reach our own media server through us.
// Names other than the above are not resolved here: what a name on the network resolves
// to is the network's business.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

enum class RemoteAddressVerdict { Usable, NotWebAddress, Malformed, Loopback, OwnServer };

struct MachineAddressRule {
    // Whether the peer allow-list admits the IPv4 address (network byte order).
    std::function<bool(std::uint32_t)> listed;
    // The machine's own IPv4 addresses (network byte order), loopback aside.
    std::vector<std::uint32_t> ownAddresses;
    // The ports the program's own servers listen on.
    std::vector<std::uint16_t> ownPorts;
};

RemoteAddressVerdict DecideRemoteAddress(std::wstring_view address, const MachineAddressRule& rule);

// The decision with the process's allow-list, the machine's addresses and the UPnP ports
// of the settings. A refusal is logged with the address (E_ACCESSDENIED) after the
// opener's name (what was about to open it); a null opener logs nothing.
bool IsRemoteAddressUsable(std::wstring_view address, const wchar_t* opener);
