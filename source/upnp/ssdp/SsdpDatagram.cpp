/*
 * Turns one received datagram into a DiscoveryMessage or refuses it. ReadDiscoveryDatagram clears
 * the message, parses the text as HTTP and passes a response to ReadSearchResponse and a NOTIFY to
 * ReadNotify. Both gather location, max-age and name through ReadCommonHeader, then compare the
 * sender with the location's host. The filter from MakeDiscoveryFilter is applied to NOTIFYs
 * alone. No state is kept between calls, and a refused message may be partly filled, so its fields
 * mean something only after true.
 */
#include "upnp/ssdp/SsdpDatagram.h"

#include "common/TraceLog.h"
#include "platform/com/AsciiCase.h"
#include "platform/microstack/HttpParser.h"
#include "platform/microstack/TextHelpers.h"
#include "upnp/description/UpnpTypeVersion.h"

#include <cctype>
#include <climits>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

constexpr ULONG MaxAgeCap = 0x7fffffff;
constexpr std::size_t UuidPrefixLength = 5;

// Leading decimal digits after an optional sign: negative gives 0, too large the cap.
ULONG ReadSeconds(std::string_view text)
{
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    unsigned long long value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        value = value * 10 + static_cast<unsigned>(text[at] - '0');
        // Checking after each digit keeps value at or below the cap before the next
        // multiplication, so 64 bits cannot overflow: "99999999999" returns the cap at its tenth
        // digit.
        if (value > MaxAgeCap)
            return negative ? 0 : MaxAgeCap;
    }
    return negative ? 0 : static_cast<ULONG>(value);
}

// The first max-age directive decides: "no-cache, max-age=1800" gives 1800. One without "=" leaves
// value empty, which ReadSeconds reads as 0, the same result as no directive.
ULONG ReadMaxAge(std::string_view cacheControl)
{
    for (const std::string& piece : SplitString(cacheControl, ',')) {
        std::string_view name = piece;
        std::string_view value;
        if (auto equals = name.find('='); equals != std::string_view::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        if (EqualsIgnoringAsciiCase(TrimBlanks(name), "max-age"))
            return ReadSeconds(TrimBlanks(value));
    }
    return 0;
}

std::string ReadName(std::string_view usn)
{
    // Without "::" find gives npos and substr keeps the whole text. "uuid:abc::upnp:rootdevice"
    // becomes "abc"; a head of five characters or fewer gives an empty name, which both readers
    // refuse.
    std::string_view head = usn.substr(0, usn.find("::"));
    return head.size() > UuidPrefixLength ? std::string(head.substr(UuidPrefixLength)) : std::string();
}

// LOCATION, CACHE-CONTROL and USN, read the same way in both kinds of message.
void ReadCommonHeader(const HttpHeader& header, DiscoveryMessage& message)
{
    // A header that occurs again overwrites what the earlier one stored, so the last one counts.
    if (StartsWithIgnoringAsciiCase(header.name, "LOCATION"))
        message.location = header.value;
    else if (StartsWithIgnoringAsciiCase(header.name, "CACHE-CONTROL"))
        message.maxAge = ReadMaxAge(header.value);
    else if (StartsWithIgnoringAsciiCase(header.name, "USN"))
        message.name = ReadName(header.value);
}

// The comparison is between texts, so a location that gives a host name instead of the sender's
// dotted address fails, as does an empty one.
bool SenderIsLocationHost(std::uint32_t sender, const std::string& location)
{
    UrlParts parts;
    if (location.empty() || !SplitUrl(location, parts))
        return false;
    char dotted[INET_ADDRSTRLEN] = {};
    in_addr address{};
    address.s_addr = sender;
    return inet_ntop(AF_INET, &address, dotted, sizeof dotted) && parts.host == dotted;
}

bool IsWantedVersion(std::string_view value, const DiscoveryFilter& filter)
{
    // The caller must have matched the prefix first, because substr throws when the value is
    // shorter than the prefix. Higher versions than the minimum pass too.
    return ReadTypeVersion(value.substr(filter.typePrefix.size())) >= filter.minimumVersion;
}

bool ReadSearchResponse(const HttpMessage& packet, std::uint32_t sender, DiscoveryMessage& message)
{
    GetTraceLog().Info(L"UPnP: Received M-SEARCH response");
    if (packet.status != 200)
        return false;
    for (const HttpHeader& header : packet.headers)
        ReadCommonHeader(header, message);
    message.alive = true;
    message.kind = DiscoveryKind::SearchResponse;
    return !message.name.empty() && SenderIsLocationHost(sender, message.location);
}

bool ReadNotify(const HttpMessage& packet, std::uint32_t sender, const DiscoveryFilter& filter,
                DiscoveryMessage& message)
{
    bool matchedType = false;
    bool rootDevice = false;
    bool alive = false;
    for (const HttpHeader& header : packet.headers) {
        // NT is compared whole because NTS begins with the same two letters and has its own branch
        // below.
        if (header.name.size() == 2 && EqualsIgnoringAsciiCase(header.name, "NT")) {
            if (StartsWithIgnoringAsciiCase(header.value, filter.typePrefix) && IsWantedVersion(header.value, filter))
                matchedType = true;
            else if (StartsWithIgnoringAsciiCase(header.value, "upnp:rootdevice"))
                rootDevice = true;
            else
                break;
        } else if (StartsWithIgnoringAsciiCase(header.name, "NTS")) {
            if (StartsWithIgnoringAsciiCase(header.value, "ssdp:alive")) {
                alive = true;
                rootDevice = false;
            } else {
                alive = false;
                matchedType = false;
            }
        } else {
            ReadCommonHeader(header, message);
        }
    }
    // A device type counts when it arrives and a root device when it leaves. For a MediaServer
    // filter, the MediaServer alive passes and its byebye is dropped, while the upnp:rootdevice
    // byebye passes and its alive is dropped.
    if (!((matchedType && alive) || (rootDevice && !alive)) || message.name.empty())
        return false;
    message.alive = alive;
    message.kind = DiscoveryKind::Notify;
    // A departure need not carry a LOCATION (FormatSsdpByebye writes none), so there is no host to
    // compare the sender with.
    return !alive || SenderIsLocationHost(sender, message.location);
}

} // namespace

DiscoveryFilter MakeDiscoveryFilter(std::string_view deviceType)
{
    DiscoveryFilter filter;
    std::string_view prefix;
    // The assignment copies the prefix into the filter's own string, so the filter does not depend
    // on how long deviceType lives.
    if (SplitTypeVersion(deviceType, prefix, filter.minimumVersion))
        filter.typePrefix = prefix;
    return filter;
}

bool ReadDiscoveryDatagram(const char* data, std::size_t length, std::uint32_t sender, const DiscoveryFilter& filter,
                           DiscoveryMessage& message)
{
    // Without the reset, a caller that reuses one message would see the previous sender's values
    // for headers this datagram lacks.
    message = DiscoveryMessage();
    HttpMessage packet;
    if (!ParseHttpDatagram(data, length, packet))
        return false;
    if (!packet.isRequest)
        return ReadSearchResponse(packet, sender, message);
    // Other requests, such as the M-SEARCHes of other control points in the same group, end here.
    return packet.method == "NOTIFY" && ReadNotify(packet, sender, filter, message);
}
