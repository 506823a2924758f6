/*
 * Holds the table of announced targets and builds the SSDP texts sent for them. The alive and
 * byebye texts take a table entry and derive NT through SsdpNotificationType, while the search
 * response takes the suffix and ST that a search decision selected. Each text joins "uuid:", the
 * UDN and the suffix into the USN, so the UDN is passed without that prefix. SsdpRepeatSeconds
 * spaces out the repeated announcements.
 */
#include "upnp/ssdp/SsdpTargets.h"

#include "common/RandomNumbers.h"

#include <arpa/inet.h>

namespace {

constexpr std::string_view ServerName = "WINDOWS";

std::string DottedAddress(std::uint32_t address)
{
    char text[INET_ADDRSTRLEN] = {};
    // inet_ntop reads the bytes in network order as they are stored, so the address needs no
    // conversion, and the buffer has room for the longest dotted text and its terminator.
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

}

const std::array<SsdpTarget, SsdpTargetCount>& SsdpTargets()
{
    // Built once, on the first call; the views point at string literals and stay valid for the
    // whole run. Entry i must have kind i + 1, with the root device first, because MatchTarget
    // indexes by kind - 1 and takes entry 0 for "upnp:rootdevice".
    static const std::array<SsdpTarget, SsdpTargetCount> targets = {{
        {1, "upnp:rootdevice", "::upnp:rootdevice", L"UPnP: Send multicast SSDP packet for root device",
         L"UPnP: Send multicast SSDP byebye packet for root device"},
        {2, "", "", L"UPnP: Send multicast SSDP packet for uuid", L"UPnP: Send multicast SSDP byebye packet for uuid"},
        {3, "urn:schemas-upnp-org:device:MediaServer:1", "::urn:schemas-upnp-org:device:MediaServer:1",
         L"UPnP: Send multicast SSDP packet for MediaServer",
         L"UPnP: Send multicast SSDP byebye packet for Media Server"},
        {4, "urn:schemas-upnp-org:service:ConnectionManager:1", "::urn:schemas-upnp-org:service:ConnectionManager:1",
         L"UPnP: Send multicast SSDP packet for ConnectionManager",
         L"UPnP: Send multicast SSDP byebye packet for ConnectionManager"},
        {5, "urn:schemas-upnp-org:service:ContentDirectory:1", "::urn:schemas-upnp-org:service:ContentDirectory:1",
         L"UPnP: Send multicast SSDP packet for ContentDirectory",
         L"UPnP: Send multicast SSDP byebye packet for ContentDirectory"},
        {6, "urn:schemas-kelo-com:service:PersonalVideoRecorder:1",
         "::urn:schemas-kelo-com:service:PersonalVideoRecorder:1", L"", L""},
    }};
    return targets;
}

std::string SsdpNotificationType(const SsdpTarget& target, std::string_view udn)
{
    return target.nt.empty() ? "uuid:" + std::string(udn) : std::string(target.nt);
}

std::string FormatSsdpAlive(std::uint32_t address, std::uint16_t port, std::string_view udn, const SsdpTarget& target,
                            int maxAge)
{
    // For UDN "abc", kind 1 gives USN "uuid:abc::upnp:rootdevice" with NT "upnp:rootdevice", and
    // kind 2 gives "uuid:abc" for both. The empty line at the end closes the header block.
    return "NOTIFY * HTTP/1.1\r\nLOCATION: http://" + DottedAddress(address) + ":" + std::to_string(port)
        + "/\r\nHOST: 239.255.255.250:1900\r\nSERVER: " + std::string(ServerName)
        + ", UPnP/1.0, Intel MicroStack/1.0.1783\r\nNTS: ssdp:alive\r\nUSN: uuid:" + std::string(udn)
        + std::string(target.usnSuffix) + "\r\nCACHE-CONTROL: max-age=" + std::to_string(maxAge)
        + "\r\nNT: " + SsdpNotificationType(target, udn) + "\r\n\r\n";
}

// Needs no address, port or max-age, since a departure names the device by USN and NT alone.
std::string FormatSsdpByebye(std::string_view udn, const SsdpTarget& target)
{
    return "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nNTS: ssdp:byebye\r\nUSN: uuid:" + std::string(udn)
        + std::string(target.usnSuffix) + "\r\nNT: " + SsdpNotificationType(target, udn)
        + "\r\nContent-Length: 0\r\n\r\n";
}

// Suffix and ST come separately because ST repeats the searcher's text, which may lack the
// version, while the suffix has the table's version 1.
std::string FormatSsdpSearchResponse(std::uint32_t address, std::uint16_t port, std::string_view udn,
                                     std::string_view usnSuffix, int maxAge, std::string_view st)
{
    return "HTTP/1.1 200 OK\r\nLOCATION: http://" + DottedAddress(address) + ":" + std::to_string(port)
        + "/\r\nEXT:\r\nSERVER: " + std::string(ServerName)
        + ", UPnP/1.0, Intel MicroStack/1.0.1783\r\nUSN: uuid:" + std::string(udn) + std::string(usnSuffix)
        + "\r\nCACHE-CONTROL: max-age=" + std::to_string(maxAge) + "\r\nST: " + std::string(st) + "\r\n\r\n";
}

int SsdpRepeatSeconds(int maxAge)
{
    const int quarter = maxAge / 4;
    // For 1800 this is 900 - 450 = 450, so the random part is 0 to 449. A max-age of 0 or 1 gives
    // 0, and the test below then avoids a division by zero.
    const int spread = maxAge / 2 - quarter;
    // Staying below half the max-age leaves time for a second repeat before the announcement
    // expires, should one datagram be lost.
    return (spread > 0 ? Random15() % spread : 0) + quarter;
}
