/*
 * Keeps event subscriptions going in a loop of requests, answers and timers. SubscribeService
 * starts it; OnSubscribeResponse has TakeSubscriptionHeaders store the SID and read the granted
 * time, ScheduleRenewal arms a timer, and the timer calls Subscribe for the next round. A
 * scheduled renewal holds a root reference that is also counted in renewalHolds, so the two must
 * change together. The SID fields, the SID table and the sinks are touched under
 * subscriptionLock_, which is not recursive, and requests are sent only after it is released.
 */
#include "upnp/control/UpnpControlPoint.h"

#include "common/TraceLog.h"
#include "platform/com/AsciiCase.h"
#include "platform/microstack/TextHelpers.h"
#include "platform/text/Utf.h"
#include "upnp/control/DeviceReferenceHold.h"

#include <algorithm>
#include <charconv>

#include <arpa/inet.h>

namespace {

constexpr const char* RequestedTimeout = "Second-180";
// A granted time-out is renewed at half its length, but never sooner than this.
constexpr ULONGLONG ShortestRenewalSeconds = 1;

bool HeaderIs(const HttpHeader& header, std::string_view name)
{
    return header.name.size() == name.size() && EqualsIgnoringAsciiCase(header.name, name);
}

// The seconds of "Second-N": the number after the last "-"; false for anything else,
// "Second-infinite" among them.
bool ReadTimeoutSeconds(std::string_view value, ULONGLONG& seconds)
{
    // "Second-180" leaves "180" and gives 180; a value without a dash is read whole. Trailing
    // characters, an empty number or one too large for the type make the result false.
    const std::size_t dash = value.rfind('-');
    const std::string_view number = TrimBlanks(dash == std::string_view::npos ? value : value.substr(dash + 1));
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), seconds);
    return error == std::errc() && end == number.data() + number.size() && !number.empty();
}

} // namespace

// One SUBSCRIBE or UNSUBSCRIBE on its way: the service it serves and the device
// reference that keeps the service's tree alive until the answer.
struct UpnpControlPoint::SubscribeContext {
    SubscribeContext(UpnpService* subscribed, SubscribeKind requestKind, std::shared_ptr<UpnpControlPoint> owner)
            : service(subscribed),
              kind(requestKind),
              hold(std::move(owner), subscribed->device->Root())
    {}

    UpnpService* service;
    SubscribeKind kind;
    DeviceReferenceHold hold;
};

void UpnpControlPoint::SubscribeService(UpnpService* service, IServiceEventSink* sink)
{
    {
        std::lock_guard hold(subscriptionLock_);
        service->eventSink = sink;
    }
    SendSubscribe(service, SubscribeKind::First);
}

void UpnpControlPoint::SendSubscribe(UpnpService* service, SubscribeKind kind)
{
    UrlParts parts;
    if (!SplitUrl(service->eventSubUrl, parts))
        return;
    HttpMessage request = HttpMessage::Request("SUBSCRIBE", parts.path.empty() ? "/" : parts.path);
    request.AddHeader("HOST", parts.host + ":" + std::to_string(parts.port));
    // A renewal names the existing subscription by its SID; the event type and the callback
    // address go only with a new one.
    if (kind == SubscribeKind::Renewal) {
        request.AddHeader("SID", SubscriptionId(service));
        request.AddHeader("TIMEOUT", RequestedTimeout);
        request.AddHeader("User-Agent", std::string(UserAgent));
    } else {
        const UpnpDevice* root = service->device->Root();
        request.AddHeader("NT", "upnp:event");
        request.AddHeader("TIMEOUT", RequestedTimeout);
        request.AddHeader("User-Agent", std::string(UserAgent));
        // The service's own event path follows the local address, so a NOTIFY arrives under the
        // path that the SUBSCRIBE went to.
        request.AddHeader("CALLBACK",
                          "<http://" + root->localAddress + ":" + std::to_string(EventPort()) + parts.path + ">");
    }
    auto context = std::make_shared<SubscribeContext>(service, kind, shared_from_this());
    auto self = shared_from_this();
    webClient_->QueueRequest(
        inet_addr(parts.host.c_str()), parts.port, request,
        [self, context](WebResponseCall& call) { self->OnSubscribeResponse(call, *context); }, service->device->Root());
}

void UpnpControlPoint::Subscribe(UpnpService* service)
{
    UpnpDevice* root = service->device->Root();
    // The timer has fired, so its hold leaves the count here; otherwise ReleaseTableReference
    // would give the same reference back again.
    --root->renewalHolds;
    // The request's own hold replaces the one the schedule kept.
    SendSubscribe(service, SubscribeKind::Renewal);
    // May free the tree when no request was queued, so neither service nor root is used after
    // this.
    ReleaseRootReference(root);
}

void UpnpControlPoint::OnSubscribeResponse(WebResponseCall& call, SubscribeContext& context)
{
    // A cancelled request is not a refusal: the SID stays and no new SUBSCRIBE follows.
    if (!call.done || call.code == WebClient::Cancelled || shutDown_)
        return;
    UpnpService* service = context.service;
    if (call.head && call.head->status == 200) {
        TakeSubscriptionHeaders(*call.head, service);
        return;
    }
    GetTraceLog().InfoInt(L"UPnP: subscription refused, status", call.head ? call.head->status : -1);
    // First and Again stop here, so a server that refuses everything does not get an endless
    // series of requests.
    if (context.kind != SubscribeKind::Renewal)
        return;
    // A server that restarted no longer knows the SID: subscribe afresh, once.
    bool wanted = false;
    {
        std::lock_guard hold(subscriptionLock_);
        // Unsubscribe empties the sink, so a service given up meanwhile loses its SID but is not
        // subscribed again.
        wanted = static_cast<bool>(service->eventSink);
    }
    // Must come before the new request: TakeSubscriptionHeaders stores a SID only in an empty
    // field and would ignore the new one.
    DropSubscriptionId(service);
    if (wanted)
        SendSubscribe(service, SubscribeKind::Again);
}

void UpnpControlPoint::TakeSubscriptionHeaders(const HttpMessage& answer, UpnpService* service)
{
    bool scheduled = false;
    for (const HttpHeader& header : answer.headers) {
        if (HeaderIs(header, "SID")) {
            std::lock_guard hold(subscriptionLock_);
            // The answer to a renewal finds the field filled and changes nothing. Field and table
            // entry are set under one lock, so that FindSubscription and DropSubscriptionId see
            // them agree.
            if (service->sid.empty() && !header.value.empty()) {
                service->sid = header.value;
                sidTable_.Set(header.value, service);
            }
        } else if (HeaderIs(header, "TIMEOUT") && !scheduled) {
            // One renewal per answer: repeated headers must not multiply the renewals.
            scheduled = true;
            ULONGLONG seconds = 0;
            // "Second-300" gives a renewal after 150 seconds; "Second-1" halves to 0 and is raised
            // to 1. If the value cannot be read, nothing is scheduled and further TIMEOUT headers
            // of this answer are passed over.
            if (ReadTimeoutSeconds(header.value, seconds))
                ScheduleRenewal(service, std::max(seconds / 2, ShortestRenewalSeconds));
        }
    }
}

void UpnpControlPoint::ScheduleRenewal(UpnpService* service, ULONGLONG seconds)
{
    UpnpDevice* root = service->device->Root();
    // Keeps the service pointer in the timer's callback valid. The count beside it lets a renewal
    // that is cancelled, and so never reaches Subscribe, still have its reference returned.
    AddRootReference(root);
    ++root->renewalHolds;
    // Weak, because the control point owns the monitor: a shared pointer in the callback would
    // keep both alive until the timer fires.
    std::weak_ptr<UpnpControlPoint> weak = weak_from_this();
    lifetime_->AddSeconds(service, seconds, 0, [weak, service](std::intptr_t) {
        if (auto owner = weak.lock())
            owner->Subscribe(service);
    });
}

void UpnpControlPoint::DropSubscriptionId(UpnpService* service)
{
    std::lock_guard hold(subscriptionLock_);
    if (service->sid.empty())
        return;
    // Erased first, since the field holds the table's key.
    sidTable_.Erase(service->sid);
    service->sid.clear();
}

void UpnpControlPoint::Unsubscribe(UpnpService* service)
{
    // Declared outside the locked block, so that the sink is let go after the lock; its last
    // release may run code that needs the lock itself.
    ComPtr<IServiceEventSink> released;
    std::string sid;
    {
        std::lock_guard hold(subscriptionLock_);
        released = std::move(service->eventSink);
        // Only a copy: the SID stays in the field and the table, where FindSubscription still
        // finds it, now without a sink.
        sid = service->sid;
    }
    UrlParts parts;
    if (sid.empty() || !SplitUrl(service->eventSubUrl, parts))
        return;
    HttpMessage request = HttpMessage::Request("UNSUBSCRIBE", parts.path.empty() ? "/" : parts.path);
    request.AddHeader("HOST", parts.host + ":" + std::to_string(parts.port));
    request.AddHeader("User-Agent", std::string(UserAgent));
    request.AddHeader("SID", sid);
    // The kind plays no part here, as the answer does not go through OnSubscribeResponse.
    auto context = std::make_shared<SubscribeContext>(service, SubscribeKind::First, shared_from_this());
    // The answer only lets go of the device reference.
    webClient_->QueueRequest(
        inet_addr(parts.host.c_str()), parts.port, request,
        [context](WebResponseCall& call) {
            if (call.done)
                context->hold.Release();
        },
        service->device->Root());
}

bool UpnpControlPoint::FindSubscription(const std::string& sid, std::string& serviceType,
                                        ComPtr<IServiceEventSink>& sink)
{
    std::lock_guard hold(subscriptionLock_);
    UpnpService* service = sidTable_.Find(sid);
    if (!service)
        return false;
    serviceType = service->serviceType;
    // The caller gets a reference of its own, so the sink outlives an Unsubscribe on another
    // thread while an event is being delivered.
    sink = service->eventSink;
    return true;
}

std::string UpnpControlPoint::SubscriptionId(const UpnpService* service) const
{
    std::lock_guard hold(subscriptionLock_);
    return service->sid;
}

void UpnpControlPoint::CancelRenewals(UpnpDevice* device)
{
    for (const auto& embedded : device->devices)
        CancelRenewals(embedded.get());
    for (const auto& service : device->services) {
        lifetime_->Remove(service.get());
        // Takes the subscription lock for each service, so the caller must not hold it.
        DropSubscriptionId(service.get());
    }
    DropEventSinks(device);
}

void UpnpControlPoint::DropEventSinks(UpnpDevice* device)
{
    // Declared before the guard and therefore destroyed after it: the sinks are released with the
    // lock already free. Swapping the two lines would run their release under the lock.
    std::vector<ComPtr<IServiceEventSink>> released;
    std::lock_guard hold(subscriptionLock_);
    for (const auto& service : device->services)
        released.push_back(std::move(service->eventSink));
}
