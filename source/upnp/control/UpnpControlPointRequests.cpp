/*
 * Carries a SOAP action to its service and feeds the answer to the action's reader. InvokeAction
 * writes the request and binds the action and a device reference into an InvokeContext, which
 * travels with the web client's callback. OnSoapResponse may be called repeatedly while the answer
 * arrives: a streamed action gets the pieces as they come, another waits for the whole body, and
 * transport errors and faults become Fail codes. InvokeContext::Finish ends the exchange once,
 * whether a branch or the destructor gets there first.
 */
#include "upnp/control/UpnpControlPoint.h"

#include "common/TraceLog.h"
#include "platform/microstack/TextHelpers.h"
#include "platform/text/Utf.h"
#include "upnp/control/DeviceReferenceHold.h"
#include "upnp/description/ServerXml.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include <arpa/inet.h>

namespace {

constexpr int NoAnswerCode = -1;
constexpr int DefaultFaultCode = 500;

} // namespace

// One SOAP invocation: the action (one holder) and the device reference, both let go
// when the invocation finishes, or when the web client drops the request unanswered.
struct UpnpControlPoint::InvokeContext {
    InvokeContext(UpnpAction* invoked, std::shared_ptr<UpnpControlPoint> owner, UpnpDevice* root)
            : action(invoked),
              hold(std::move(owner), root)
    {}
    ~InvokeContext() { Finish(); }

    void Finish()
    {
        hold.Release();
        // Emptying action leaves a second Finish nothing to release and tells OnSoapResponse that
        // the exchange is over.
        if (UpnpAction* finished = std::exchange(action, nullptr))
            finished->ReleaseHolder();
    }

    UpnpAction* action;
    DeviceReferenceHold hold;
    // The reader refused the body: later pieces are consumed unread.
    bool refused = false;
    // The body bytes of the answer so far.
    std::size_t received = 0;
};

void UpnpControlPoint::InvokeAction(UpnpService* service, std::string_view actionName, std::string body,
                                    UpnpAction* action)
{
    GetTraceLog().Info2(L"UPnP: invoke action, ", Utf8ToWide(actionName).c_str());
    // This holder passes to the InvokeContext, whose Finish gives it back; without a service it
    // goes back at once.
    action->AddHolder();
    if (!service) {
        action->ReleaseHolder();
        return;
    }
    auto context = std::make_shared<InvokeContext>(action, shared_from_this(), service->device->Root());
    UrlParts parts;
    const std::uint32_t address = SplitUrl(service->controlUrl, parts) ? inet_addr(parts.host.c_str()) : 0;
    // Built before body is moved into the request, since Content-Length needs its size. Browse on
    // a version 1 ContentDirectory gives the SOAPACTION
    // "urn:schemas-upnp-org:service:ContentDirectory:1#Browse".
    const std::string head = "POST " + (parts.path.empty() ? std::string("/") : parts.path) + " HTTP/1.1\r\n"
        + "Host: " + parts.host + ":" + std::to_string(parts.port) + "\r\n" + "User-Agent: " + std::string(UserAgent)
        + "\r\n" + "SOAPACTION: \"" + service->serviceType + "#" + std::string(actionName) + "\"\r\n"
        + "Content-Type: text/xml; charset=\"utf-8\"\r\n" + "Content-Length: " + std::to_string(body.size())
        + "\r\n\r\n";
    auto self = shared_from_this();
    webClient_->QueueRaw(
        address, parts.port, head, std::move(body),
        [self, context](WebResponseCall& call) { self->OnSoapResponse(call, *context); }, service->device->Root());
}

void UpnpControlPoint::OnSoapResponse(WebResponseCall& call, InvokeContext& context)
{
    UpnpAction* action = context.action;
    if (!action) {
        call.pause = true;
        return;
    }
    // Nothing is consumed on this path, so the bytes gather between begin and end until the answer
    // is done.
    if (!action->IsStreamed() && !call.done)
        return;
    if (!call.head) {
        if (call.done) {
            OnResponseError(context, call.code != 0 ? call.code : NoAnswerCode);
            context.Finish();
        }
        return;
    }
    if (call.head->status != 200) {
        // The fault is left to gather as well, because ParseSoapFault needs the whole XML.
        if (call.done) {
            const std::size_t size = call.end - call.begin;
            OnResponseError(
                context, size > 0 ? ParseSoapFault(std::string_view(call.body + call.begin, size)) : DefaultFaultCode);
            context.Finish();
        }
        return;
    }
    const std::size_t size = call.end - call.begin;
    // Subtracting from the cap cannot wrap, because received never exceeds it. With 8,388,000 of
    // 8,388,608 bytes read, a piece of 1,000 is too much, and its first 608 bytes are parsed as
    // the last ones.
    if (size > MaxAnswerBytes - context.received) {
        // Read no further: the bytes up to the cap are parsed to their end, where the cut
        // answer fails; the objects before it have been delivered.
        const std::size_t fits = MaxAnswerBytes - context.received;
        context.received = MaxAnswerBytes;
        if (!context.refused) {
            context.refused = true;
            GetTraceLog().Error(E_FAIL, L"UPnP: answer too large, read no further");
            const bool fed =
                action->IsStreamed() && SUCCEEDED(action->OnResponseData(call.body + call.begin, fits, true));
            // Once parsing has started, completing the action is the reader's part, so Fail is
            // kept for an answer that never got that far.
            if (!fed && !action->ParseStarted())
                OnResponseError(context, UpnpUnreadableResponse);
        }
        // An action that is not streamed gets here only with the answer done, so there is nothing
        // left to stop.
        if (action->IsStreamed())
            call.pause = true;
        context.Finish();
        return;
    }
    context.received += size;
    if (!context.refused && action->IsCancelled()) {
        if (action->IsStreamed())
            call.pause = true;
        action->CancelResponse();
        if (!action->ParseStarted())
            OnResponseError(context, UpnpUnreadableResponse);
        context.Finish();
        return;
    }
    if (!context.refused && FAILED(action->OnResponseData(call.body + call.begin, call.end - call.begin, call.done))) {
        context.refused = true;
        if (!action->ParseStarted())
            OnResponseError(context, UpnpUnreadableResponse);
    }
    // Marks the piece as used, so that the next call brings only new bytes and received counts
    // each byte once.
    call.begin = call.end;
    if (call.done)
        context.Finish();
}

void UpnpControlPoint::OnResponseError(InvokeContext& context, int code)
{
    GetTraceLog().InfoInt(L"UPnP: OnResponseError", code);
    context.action->Fail(code);
}

int UpnpControlPoint::ParseSoapFault(std::string_view body)
{
    XmlDocument document = LoadServerXml(body);
    // A libxml2 document begins with the same fields as a node, so it can stand as the parent in
    // the first step. A missing step leaves null, which FirstChildElement has to pass on through
    // the remaining ones.
    const xmlNode* node = reinterpret_cast<const xmlNode*>(document.get());
    for (const char* step : {"Envelope", "Body", "Fault", "detail", "UPnPError", "errorCode"})
        node = FirstChildElement(node, step);
    if (!node)
        return DefaultFaultCode;
    // Text without a leading number gives 0, not 500. The clamp matters where long is wider than
    // int: 3000000000 becomes 2147483647.
    const long code = std::strtol(ElementText(node).c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(code, INT_MIN, INT_MAX));
}
