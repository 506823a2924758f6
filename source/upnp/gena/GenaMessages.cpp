/*
 * Builds the texts that the subscription code sends: answers to SUBSCRIBE and UNSUBSCRIBE, and
 * complete NOTIFY requests. A property text from PropertyText, or several joined by NextProperty,
 * is a fragment that becomes well-formed XML only once NotifyMessage puts it between
 * PropertySetStart and PropertySetEnd.
 */
#include "upnp/gena/GenaMessages.h"

#include <arpa/inet.h>

#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view ServerText = "WINDOWS, UPnP/1.0, Intel MicroStack/1.0.1783";
// The start ends in an opening bracket and the end begins with a closing one, because property
// texts lack their outermost brackets. "SystemUpdateID>0</SystemUpdateID" thus becomes a whole
// element.
constexpr std::string_view PropertySetStart =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\">"
    "<e:property><";
constexpr std::string_view PropertySetEnd = "></e:property></e:propertyset>";
// Between two variables of one property text.
constexpr std::string_view NextProperty = "></e:property><e:property><";

} // namespace

std::string SubscriptionGrantedAnswer(const std::string& sid, ULONGLONG seconds)
{
    return "HTTP/1.1 200 OK\r\nSERVER: " + std::string(ServerText) + "\r\nSID: " + sid + "\r\nTIMEOUT: Second-"
        + std::to_string(seconds) + "\r\nContent-Length: 0\r\n\r\n";
}

std::string UnsubscribeAnswer(bool ended)
{
    return ended ? "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"
                 : "HTTP/1.1 412 Invalid SID\r\nContent-Length: 0\r\n\r\n";
}

std::string PropertyText(std::string_view name, std::string_view value)
{
    std::string text;
    // The name appears twice, and the 3 covers ">" and "</".
    text.reserve(name.size() * 2 + value.size() + 3);
    // The value goes in as given, so a caller must pass text already escaped for XML.
    text.append(name).append(">").append(value).append("</").append(name);
    return text;
}

std::string ConnectionManagerInitialProperties(std::string_view source, std::string_view sink,
                                               std::string_view connectionIds)
{
    return PropertyText("SourceProtocolInfo", source) + std::string(NextProperty)
        + PropertyText("SinkProtocolInfo", sink) + std::string(NextProperty)
        + PropertyText("CurrentConnectionIDs", connectionIds);
}

std::string ContentDirectoryInitialProperties()
{
    return PropertyText("ContainerUpdateIDs", "") + std::string(NextProperty) + PropertyText("SystemUpdateID", "0");
}

std::string NotifyMessage(const EventSubscriber& subscriber, std::uint32_t seq, std::string_view properties)
{
    char address[INET_ADDRSTRLEN] = "";
    in_addr callback{};
    // The address is already in network byte order, as inet_ntop expects, so it must not be
    // swapped here.
    callback.s_addr = subscriber.callbackAddress;
    inet_ntop(AF_INET, &callback, address, sizeof(address));

    // The body is finished before the headers because Content-Length needs its size in bytes.
    std::string body;
    body.reserve(PropertySetStart.size() + properties.size() + PropertySetEnd.size());
    body.append(PropertySetStart).append(properties).append(PropertySetEnd);

    // The key comes from the parameter and not from the subscriber, which this function leaves
    // unchanged; raising the key is the caller's task.
    std::string message = "NOTIFY " + subscriber.callbackPath + " HTTP/1.1\r\nSERVER: " + std::string(ServerText)
        + "\r\nHOST: " + address + ":" + std::to_string(subscriber.callbackPort)
        + "\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nNT: upnp:event\r\nNTS: upnp:propchange\r\nSID: "
        + subscriber.sid + "\r\nSEQ: " + std::to_string(seq) + "\r\nContent-Length: " + std::to_string(body.size())
        + "\r\n\r\n";
    return message + body;
}
