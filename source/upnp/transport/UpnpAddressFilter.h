#pragma once
// The peer-address allow-list of every server the system runs on the kit's web
// server. Its entries are the value names under "Software\Kelo\Lumaro\4.0\UPnPIPAddress"
// of the local machine, in enumeration order: one dotted IPv4 address, or two joined
// by "-" (a range, both ends included). A name that is not an address admits nobody;
// a name longer than 63 characters ends the list. With no entry only 10/8, 172.16/12
// and 192.168/16 are admitted (loopback is not); any entry replaces that default.
// Loaded once per process before any server exists, read afterwards without a lock.
#include "platform/com/HResult.h"

#include <cstdint>
#include <vector>

class UpnpAddressFilter {
public:
    // Reads the list again from the registry; a missing key leaves it empty.
    void Load();
    // peer in network byte order.
    bool Allows(std::uint32_t peer) const;

private:
    struct Entry {
        // Network byte order, as inet_addr gives them; last is 0 for one address.
        std::uint32_t first;
        std::uint32_t last;
    };
    std::vector<Entry> entries_;
};

// The process's filter, loaded at its first use.
UpnpAddressFilter& GetUpnpAddressFilter();
