/*
 * Takes in the event messages sent to the control point and routes each body to a decoder. Create
 * gives the web server a factory that makes an EventConnection for a connection, and OnRequest
 * then asks the owner about the SID before it parses anything. The owner is held only weakly, so
 * connections do not keep it alive, and once it is gone requests get the 412 answer.
 */
#include "upnp/gena/EventServer.h"

#include "platform/com/AsciiCase.h"
#include "platform/microstack/HttpMessage.h"
#include "upnp/gena/ControlPointIdentity.h"
#include "upnp/transport/UpnpWebServer.h"

namespace {

const std::string* FindSidHeader(const HttpMessage& request)
{
    for (const HttpHeader& header : request.headers)
        if (header.name.size() == 3 && EqualsIgnoringAsciiCase(header.name, "SID"))
            return &header.value;
    return nullptr;
}

} // namespace

std::string EventConnection::Answer(bool known)
{
    return std::string(known ? "HTTP/1.1 200 OK" : "HTTP/1.1 412 Failed")
        + "\r\nServer: " + std::string(ControlPointUserAgent) + "\r\nContent-Length: 0\r\n\r\n";
}

void EventConnection::OnRequest(WebConnection& connection, const HttpMessage& request)
{
    bool known = false;
    const std::string* sid = FindSidHeader(request);
    // The strong reference lasts to the end of the call, so the owner cannot be destroyed between
    // the lookup and the answer.
    auto owner = owner_.lock();
    std::string serviceType;
    ComPtr<IServiceEventSink> sink;
    if (sid && owner)
        known = owner->FindSubscription(*sid, serviceType, sink);
    if (known) {
        switch (ClassifyEventService(serviceType)) {
        case EventServiceKind::ContentDirectory:
            ContentDirectoryEvents::Parse(request.body, sink.Get());
            break;
        case EventServiceKind::PersonalVideoRecorder:
            PvrEvents::Parse(request.body, sink.Get());
            break;
        case EventServiceKind::Other:
            break;
        }
    }
    // Only the SID lookup decides the answer, so a known service of an ignored type still gets
    // 200.
    connection.SendRaw(Answer(known), true);
}

HRESULT EventServer::Create(EventChain& chain, std::weak_ptr<IEventSubscriptionLookup> owner,
                            std::shared_ptr<EventServer>* server)
{
    std::shared_ptr<WebServer> web;
    const HRESULT hr = CreateUpnpWebServerOnRandomPort(
        chain, Slots, BufferSize, [owner](WebConnection&) { return std::make_shared<EventConnection>(owner); }, &web);
    if (FAILED(hr))
        return hr;
    *server = std::make_shared<EventServer>(std::move(web));
    // The output is written only on success; a failed Create leaves it untouched.
    return S_OK;
}
