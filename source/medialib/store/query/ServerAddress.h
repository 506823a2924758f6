#pragma once
// The addresses under which the media server's web server serves resources, and the
// host text of one of them in a resource URL.
#include "platform/com/HResult.h"

#include <string>
#include <vector>

// One address of the store's list: an IPv4 address as a 32-bit value in network byte
// order, and the web server's port.
struct ServerAddress {
    DWORD address = 0;
    WORD port = 0;
};

// The media server's address record for one request: the web server's port and the
// host's IPv4 addresses in network byte order, the connection's own address first.
struct ServerAddressRecord {
    WORD port = 0;
    std::vector<DWORD> addresses;
};

// "%d.%d.%d.%d:%d": the four bytes of the address from the lowest byte up, then the
// port.
std::wstring FormatServerAddress(const ServerAddress& address);
