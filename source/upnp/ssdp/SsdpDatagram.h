#pragma once
// Reading one SSDP datagram for the control point: a search response (status 200
// only, with LOCATION) or a NOTIFY for the searched device type or for
// "upnp:rootdevice". Header names match without regard to case on their leading
// characters, except "NT", which must be exactly two characters; the NT of any other
// type ends the headers. A message is passed on only when it is (the device type and
// alive) or (the root device and not alive), and an alive one only when its sender is
// the LOCATION's host, as dotted IPv4 text. Numbers are bounded: a max-age beyond
// 32 bits is 2^31-1 seconds, a negative one 0; a USN without a name before "::"
// drops the datagram.
#include "platform/com/HResult.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class DiscoveryKind { SearchResponse = 1, Notify = 2 };

struct DiscoveryMessage {
    // The USN up to "::" without its first five characters ("uuid:").
    std::string name;
    bool alive = false;
    std::string location;
    // Seconds; 0 when absent.
    ULONG maxAge = 0;
    DiscoveryKind kind = DiscoveryKind::Notify;
};

struct DiscoveryFilter {
    // The device type up to and including its last ":", and the least version.
    std::string typePrefix;
    unsigned long minimumVersion = 0;
};

DiscoveryFilter MakeDiscoveryFilter(std::string_view deviceType);

// sender in network byte order. True when the message is to be passed on.
bool ReadDiscoveryDatagram(const char* data, std::size_t length, std::uint32_t sender, const DiscoveryFilter& filter,
                           DiscoveryMessage& message);
