#pragma once
// The device's decision on one received datagram, without sockets: whether it is an
// M-SEARCH to answer, after how many seconds at most, and with which responses.
//
// Answered: a request whose method is "M-SEARCH", whose target begins with "*" and
// whose version is exactly 1.1, with headers (names whole, without regard to case)
// "MAN" beginning with the 15 characters "ssdp:discover" in double quotes and "MX" a
// decimal integer (above 10 counts as 10; negative or unparsable counts as missing),
// from a sender the allow-list admits (never 0.0.0.0). "ST" chooses the responses:
// "upnp:rootdevice", "ssdp:all" (all six targets, ST = NT) and the uuid text match
// exactly; the four type prefixes take a version (the decimal number after the
// prefix, 0 when none) of at most 1 and are echoed as received. Anything else,
// truncated or binary datagrams included, is not answered.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct SsdpSearchResponse {
    std::string usnSuffix;
    std::string st;
};

struct SsdpSearch {
    // 0 to 10: the reply goes after a random delay below this many seconds.
    int mxSeconds = 0;
    // Sent in this order from every local address.
    std::vector<SsdpSearchResponse> responses;
    // Logged once per local address before the responses; empty for none.
    std::wstring_view log;
};

// sender in network byte order; admits is the allow-list's test.
bool DecideSsdpSearch(const char* data, std::size_t length, std::uint32_t sender,
                      const std::function<bool(std::uint32_t)>& admits, std::string_view udn, SsdpSearch* search);
