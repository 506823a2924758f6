#pragma once
// A server's description documents read into the control point's device records: the
// description room parses them into plain records, which become the tree of UpnpDevice
// and UpnpService records here, in the same reverse document order.
#include "platform/com/HResult.h"
#include "upnp/control/UpnpDevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Where a device description came from.
struct DescriptionSource {
    std::string location;
    // Network byte order.
    std::uint32_t localAddress = 0;
    std::uint32_t remoteAddress = 0;
    ULONG maxAge = 0;
};

// The root device record of a device description, its location set and every URL
// made absolute; null when the XML cannot be read or has no top-level "device".
std::unique_ptr<UpnpDevice> ReadDeviceDescription(std::string_view body, const DescriptionSource& source,
                                                  UpnpControlPoint* controlPoint);

// Fills the service's actions and state variables; false (and the root's failed mark
// set to 5) when the XML cannot be read.
bool ParseScpd(std::string_view body, UpnpService& service);
