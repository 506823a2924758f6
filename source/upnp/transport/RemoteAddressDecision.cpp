/*
 * Decides whether a web address may be opened, with special care for addresses that lead back to
 * this machine. DecideRemoteAddress peels off the scheme, the user part and the port, has ReadHost
 * classify what is left, and then applies the rule it was given. This machine is accepted only by
 * an IPv4 address that the rule lists and on a port that is not one of the program's own.
 * IsRemoteAddressUsable fills the rule from the process's address filter, local addresses and
 * settings, and logs a refusal.
 */
#include "upnp/transport/RemoteAddressDecision.h"

#include "common/Settings.h"
#include "common/TraceLog.h"
#include "platform/net/LocalAddressList.h"
#include "upnp/transport/UpnpAddressFilter.h"

#include <algorithm>
#include <optional>
#include <string>

#include <arpa/inet.h>

namespace {

bool IsAsciiLetter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

bool IsAsciiDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// Only the text is folded to lower case, so the prefix must be given in lower case.
bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix)
{
    return text.size() >= prefix.size()
        && std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](wchar_t a, wchar_t b) { return a == (IsAsciiLetter(b) ? (b | 0x20) : b); });
}

bool EndsWithNoCase(std::wstring_view text, std::wstring_view suffix)
{
    return text.size() >= suffix.size() && StartsWithNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// The text after "http://" or "https://", or nothing for another scheme.
std::optional<std::wstring_view> AfterWebScheme(std::wstring_view address, bool* secure)
{
    for (const bool https : {false, true}) {
        const std::wstring_view scheme = https ? L"https://" : L"http://";
        if (StartsWithNoCase(address, scheme)) {
            *secure = https;
            return address.substr(scheme.size());
        }
    }
    return std::nullopt;
}

// Cuts each character to a byte, so callers first check that the text is plain ASCII.
std::string Narrow(std::wstring_view text)
{
    return std::string(text.begin(), text.end());
}

// A colon is not among them, so an IPv6 address is accepted only in brackets.
bool IsHostNameCharacter(wchar_t c)
{
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == L'-' || c == L'_' || c == L'.';
}

// What the host names: an IPv4 address, the machine by IPv6 or by name, or another name.
struct Host {
    bool valid = false;
    bool machine = false;
    // In network byte order, as inet_aton delivers it and as the own addresses are compared.
    std::optional<std::uint32_t> ipv4;
};

Host ReadHost(std::wstring_view host)
{
    Host read;
    if (host.size() >= 2 && host.front() == L'[' && host.back() == L']') {
        const std::wstring_view inside = host.substr(1, host.size() - 2);
        if (!std::all_of(inside.begin(), inside.end(),
                         [](wchar_t c) { return IsAsciiDigit(c) || IsAsciiLetter(c) || c == L':' || c == L'.'; }))
            return read;
        in6_addr address{};
        if (inet_pton(AF_INET6, Narrow(inside).c_str(), &address) != 1)
            return read;
        read.valid = true;
        if (IN6_IS_ADDR_V4MAPPED(&address)) {
            std::uint32_t mapped = 0;
            std::copy_n(address.s6_addr + 12, 4, reinterpret_cast<unsigned char*>(&mapped));
            read.ipv4 = mapped;
        } else {
            read.machine = IN6_IS_ADDR_LOOPBACK(&address) || IN6_IS_ADDR_UNSPECIFIED(&address);
        }
        return read;
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostNameCharacter))
        return read;
    read.valid = true;
    // A resolver takes a name with its root's dot, an address among them.
    std::wstring_view name = host;
    if (name.size() > 1 && name.back() == L'.')
        name.remove_suffix(1);
    in_addr address{};
    // inet_aton also takes the short, hexadecimal and single-number forms, so "127.1",
    // "0x7f000001" and "2130706433" are all recognised as 127.0.0.1. inet_pton would leave them to
    // pass as names.
    if (inet_aton(Narrow(name).c_str(), &address) != 0) {
        read.ipv4 = address.s_addr;
        return read;
    }
    read.machine = StartsWithNoCase(name, L"localhost") ? name.size() == 9 : EndsWithNoCase(name, L".localhost");
    return read;
}

// 1 to 65535 from digits only; nothing for another text.
std::optional<std::uint16_t> ReadPort(std::wstring_view digits)
{
    // Five digits at most, so the conversion cannot overflow or throw; 99999 gets through here and
    // fails the range check.
    if (digits.empty() || digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), IsAsciiDigit))
        return std::nullopt;
    const unsigned long value = std::stoul(std::wstring(digits));
    if (value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

bool IsThisHost(std::uint32_t address, const std::vector<std::uint32_t>& ownAddresses)
{
    // Host order puts the first octet on top, so all of 127.x.x.x and 0.x.x.x match. The list is
    // searched with the unconverted value.
    const std::uint32_t host = ntohl(address);
    return (host >> 24) == 127 || (host >> 24) == 0
        || std::find(ownAddresses.begin(), ownAddresses.end(), address) != ownAddresses.end();
}

const wchar_t* VerdictText(RemoteAddressVerdict verdict)
{
    switch (verdict) {
    case RemoteAddressVerdict::NotWebAddress:
        return L"Remote address refused (not a web address)";
    case RemoteAddressVerdict::Malformed:
        return L"Remote address refused (malformed)";
    case RemoteAddressVerdict::Loopback:
        return L"Remote address refused (this machine, not listed)";
    case RemoteAddressVerdict::OwnServer:
        return L"Remote address refused (this program's own server)";
    case RemoteAddressVerdict::Usable:
        break;
    }
    return L"";
}

} // namespace

RemoteAddressVerdict DecideRemoteAddress(std::wstring_view address, const MachineAddressRule& rule)
{
    bool secure = false;
    const std::optional<std::wstring_view> rest = AfterWebScheme(address, &secure);
    if (!rest)
        return RemoteAddressVerdict::NotWebAddress;
    // The authority ends at the first slash, question mark or hash, or with the address when there
    // is none.
    std::wstring_view authority = rest->substr(0, rest->find_first_of(L"/?#"));
    // Checked before the user part is cut off, so these characters are refused there too. Programs
    // differ on whether a backslash ends the host or a percent sign is decoded, and the host
    // judged here must be the one that is opened.
    if (std::any_of(authority.begin(), authority.end(),
                    [](wchar_t c) { return c <= L' ' || c == 0x7F || c == L'\\' || c == L'%'; }))
        return RemoteAddressVerdict::Malformed;
    if (const std::size_t at = authority.rfind(L'@'); at != std::wstring_view::npos)
        authority.remove_prefix(at + 1);
    std::wstring_view hostText = authority;
    std::optional<std::uint16_t> port = static_cast<std::uint16_t>(secure ? 443 : 80);
    const std::size_t colon = authority.rfind(L':');
    // A colon with a bracket after it lies inside an IPv6 address. "[::1]" therefore keeps the
    // scheme's port, while "[::1]:8080" splits into host and port 8080.
    if (colon != std::wstring_view::npos && authority.find(L']', colon) == std::wstring_view::npos) {
        hostText = authority.substr(0, colon);
        // An empty or bad port text clears the default, so "host:" ends as malformed and does not
        // fall back to 80.
        port = ReadPort(authority.substr(colon + 1));
    }
    const Host host = ReadHost(hostText);
    if (!host.valid || !port)
        return RemoteAddressVerdict::Malformed;
    const bool machine = host.machine || (host.ipv4 && IsThisHost(*host.ipv4, rule.ownAddresses));
    if (!machine)
        return RemoteAddressVerdict::Usable;
    if (!host.ipv4 || !rule.listed || !rule.listed(*host.ipv4))
        return RemoteAddressVerdict::Loopback;
    // Reached only for this machine; another host may use the same port numbers freely.
    if (std::find(rule.ownPorts.begin(), rule.ownPorts.end(), *port) != rule.ownPorts.end())
        return RemoteAddressVerdict::OwnServer;
    return RemoteAddressVerdict::Usable;
}

bool IsRemoteAddressUsable(std::wstring_view address, const wchar_t* opener)
{
    MachineAddressRule rule;
    rule.listed = [](std::uint32_t peer) { return GetUpnpAddressFilter().Allows(peer); };
    GetLocalAddressList(rule.ownAddresses, false);
    const Settings::Record& settings = Settings::ProcessRecord();
    rule.ownPorts = {static_cast<std::uint16_t>(settings.upnpBasePort),
                     static_cast<std::uint16_t>(settings.upnpEventPort)};
    const RemoteAddressVerdict verdict = DecideRemoteAddress(address, rule);
    if (verdict == RemoteAddressVerdict::Usable)
        return true;
    // A null opener asks for the answer alone, without a log entry.
    if (!opener)
        return false;
    // The view need not end in a null character, which the log call's plain pointer needs, hence
    // the copy.
    const std::wstring text(address);
    GetTraceLog().Error2(E_ACCESSDENIED, VerdictText(verdict), opener, text.c_str());
    return false;
}
