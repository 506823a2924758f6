#pragma once
// Reading the headers of a SUBSCRIBE request: the time-out a subscriber asks for and
// its callback URL.
#include "platform/com/HResult.h"

#include <cstdint>
#include <string>
#include <string_view>

// What a missing or unusable Timeout counts as, and the most a new subscription gets.
inline constexpr ULONGLONG DefaultSubscriptionSeconds = 7200;

// The seconds of a Timeout value ("Second-1800" gives 1800). The value is split at
// "-": only two pieces whose second is a positive decimal number that fits in 64 bits
// count; anything else ("Second-infinite", "1800", "Second-0", none) gives 7200.
ULONGLONG SubscriptionSeconds(const std::string* timeout);

struct EventCallback {
    // IPv4, network byte order.
    std::uint32_t address = 0;
    std::uint16_t port = 80;
    // URL-escaped; "/" when the URL names no path.
    std::string path;
};

// Reads a Callback value such as "<http://10.0.0.2:5000/cb path>": the text after the
// last "://", less a closing ">", is host[:port] up to the first "/" and the path
// from there. False without "://", when the host is not a dotted IPv4 address (a name
// is refused), or when the port is not a decimal from 1 to 65535.
bool ParseEventCallback(std::string_view value, EventCallback& callback);
