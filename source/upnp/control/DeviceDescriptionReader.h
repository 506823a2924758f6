#pragma once
// Reading a server's description documents into records (XML read as ControlXml.h
// says). Every list ends up in reverse document order, as if built by prepending.
#include "platform/com/HResult.h"
#include "upnp/control/UpnpDevice.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Descriptions, service descriptions and SOAP faults larger than this are refused.
constexpr std::size_t MaxDescriptionBytes = 1024 * 1024;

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

// A service URL as the description gives it, made absolute against the base URL
// (which ends in "/").
std::string ResolveServiceUrl(const std::string& base, const std::string& url);
