/*
 * Keeps the subscriber lists and turns property texts into NOTIFYs for the web client. A SUBSCRIBE
 * enters through AnswerSubscribe and ends as a renewal or a newly listed subscriber. Initial
 * events and those from Send both pass through BuildNotify, which numbers the message and either
 * queues it or holds it back. Hand gives the queued ones to the client, and OnDelivered unlists a
 * subscriber whose delivery ended without an answer. Where both locks are needed, sendOrder_ is
 * taken before lock_; reversing that anywhere could deadlock.
 */
#include "upnp/gena/EventSubscriptions.h"

#include "common/TraceLog.h"
#include "upnp/gena/GenaHeaders.h"
#include "upnp/gena/GenaMessages.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

std::size_t ListIndex(EventService service)
{
    // The enumerator values 0 to 2 are the array indexes, so a new service must also raise
    // EventServiceCount.
    return static_cast<std::size_t>(service);
}

} // namespace

EventSubscriptions::EventSubscriptions(Clock& clock, std::shared_ptr<WebClient> client)
        : clock_(clock),
          client_(std::move(client))
{
    initialProperties_[ListIndex(EventService::ContentDirectory)] = ContentDirectoryInitialProperties();
}

ULONGLONG EventSubscriptions::NowSeconds() const
{
    // The clock counts milliseconds; the division rounds down, so 1999 gives 1.
    return clock_.Now() / 1000;
}

std::string EventSubscriptions::AnswerSubscribe(const HttpMessage& request, std::uint32_t peerAddress,
                                                std::shared_ptr<EventSubscriber>* held)
{
    const std::optional<EventService> service = EventServiceFromPath(request.path);
    // The SID header alone makes this a renewal, and a Callback sent with it is not read. It also
    // picks the refusal for an unknown path: precondition failed with a SID, invalid service name
    // without.
    if (const std::string* sid = request.FindHeader("SID")) {
        if (!service)
            return std::string(PreconditionFailedAnswer);
        return Renew(*service, *sid, SubscriptionSeconds(request.FindHeader("Timeout")));
    }
    if (!service)
        return std::string(InvalidServiceNameAnswer);
    return Subscribe(*service, request, peerAddress, held);
}

std::string EventSubscriptions::Subscribe(EventService service, const HttpMessage& request, std::uint32_t peerAddress,
                                          std::shared_ptr<EventSubscriber>* held)
{
    // A new subscription is capped: "Second-9999" is granted 7200 seconds, "Second-1800" keeps its
    // 1800. Renew applies no such cap.
    const ULONGLONG seconds = std::min(SubscriptionSeconds(request.FindHeader("Timeout")), DefaultSubscriptionSeconds);
    // NOTIFYs go only to the peer that asked for them, never to a host it names.
    EventCallback callback;
    const std::string* callbackValue = request.FindHeader("Callback");
    // An unusable callback is only noted here, because a full list is reported ahead of it further
    // down.
    const bool callbackUsable =
        callbackValue && ParseEventCallback(*callbackValue, callback) && callback.address == peerAddress;
    auto subscriber = std::make_shared<EventSubscriber>();
    if (callbackUsable) {
        const HRESULT hr = MakeSubscriptionId(subscriber->sid);
        if (FAILED(hr)) {
            GetTraceLog().Error(hr, L"UPnP: Failed to make a subscription id");
            return std::string(PreconditionFailedAnswer);
        }
        subscriber->callbackAddress = callback.address;
        subscriber->callbackPort = callback.port;
        subscriber->callbackPath = std::move(callback.path);
    }

    // Held until the initial event has been handed over, so that a concurrent Send cannot get key
    // 1 to the client before key 0.
    std::lock_guard order(sendOrder_);
    std::vector<Notify> initial;
    std::shared_ptr<WebClient> client;
    {
        std::lock_guard hold(lock_);
        std::vector<Subscriber>& list = lists_[ListIndex(service)];
        const ULONGLONG now = NowSeconds();
        // Expired entries go first so that they do not count towards the limit. A subscriber whose
        // expiry equals the current second is still live, which matches the test in Send.
        std::erase_if(list, [now](const Subscriber& other) { return other->expiry < now; });
        if (list.size() >= MaxSubscribers)
            return std::string(TooManySubscribersAnswer);
        if (!callbackUsable)
            return std::string(PreconditionFailedAnswer);
        subscriber->expiry = now + seconds;
        // Set under the same lock as the insertion, so a Send that finds the new subscriber
        // already sees that its messages must wait.
        subscriber->answerPending = held != nullptr;
        list.insert(list.begin(), subscriber);
        const std::string& properties = initialProperties_[ListIndex(service)];
        // The initial event takes key 0 and leaves 1 for the next one. Without an initial text,
        // the first later event takes key 0 instead.
        if (!properties.empty())
            BuildNotify(subscriber, properties, initial);
        client = client_;
    }
    Hand(initial, client);
    if (held)
        *held = subscriber;
    return SubscriptionGrantedAnswer(subscriber->sid, seconds);
}

std::string EventSubscriptions::Renew(EventService service, const std::string& sid, ULONGLONG seconds)
{
    std::lock_guard hold(lock_);
    for (const Subscriber& subscriber : lists_[ListIndex(service)]) {
        if (subscriber->sid != sid)
            continue;
        const ULONGLONG now = NowSeconds();
        // The requested time is not capped here, so the sum could overflow: at second 100, a
        // request for 18446744073709551615 would wrap to 99 and end the subscription at once. It
        // stops at the maximum instead.
        subscriber->expiry = seconds > std::numeric_limits<ULONGLONG>::max() - now
            ? std::numeric_limits<ULONGLONG>::max()
            : now + seconds;
        return SubscriptionGrantedAnswer(sid, seconds);
    }
    return std::string(PreconditionFailedAnswer);
}

std::string EventSubscriptions::AnswerUnsubscribe(const HttpMessage& request)
{
    const std::optional<EventService> service = EventServiceFromPath(request.path);
    const std::string* sid = request.FindHeader("SID");
    if (!service || !sid)
        return UnsubscribeAnswer(false);
    std::lock_guard hold(lock_);
    std::vector<Subscriber>& list = lists_[ListIndex(*service)];
    const auto found =
        std::find_if(list.begin(), list.end(), [sid](const Subscriber& subscriber) { return subscriber->sid == *sid; });
    if (found == list.end())
        return UnsubscribeAnswer(false);
    // NOTIFYs already in flight keep their own reference to the subscriber; when they complete,
    // OnDelivered copes with it being in no list.
    list.erase(found);
    return UnsubscribeAnswer(true);
}

void EventSubscriptions::SetInitialProperties(EventService service, std::string properties)
{
    std::lock_guard hold(lock_);
    initialProperties_[ListIndex(service)] = std::move(properties);
}

void EventSubscriptions::Send(EventService service, std::string_view properties)
{
    std::lock_guard order(sendOrder_);
    std::vector<Notify> notifies;
    std::shared_ptr<WebClient> client;
    {
        std::lock_guard hold(lock_);
        const ULONGLONG now = NowSeconds();
        // Expired subscribers stay listed until the next new subscription to the service.
        for (const Subscriber& subscriber : lists_[ListIndex(service)]) {
            if (subscriber->expiry >= now)
                BuildNotify(subscriber, properties, notifies);
        }
        // Copied under the lock because Close may reset the member before Hand runs; the copy
        // keeps the client alive until then.
        client = client_;
    }
    Hand(notifies, client);
}

void EventSubscriptions::Close()
{
    std::lock_guard hold(lock_);
    for (std::vector<Subscriber>& list : lists_)
        list.clear();
    // With no client, Hand returns early, so a later Send has no effect.
    client_.reset();
}

void EventSubscriptions::BuildNotify(const Subscriber& subscriber, std::string_view properties,
                                     std::vector<Notify>& notifies)
{
    // The message carries the current key and only then is the key raised. Keys advance for held
    // messages too, so the sequence has no gap when they are released.
    std::string message = NotifyMessage(*subscriber, subscriber->seq, properties);
    subscriber->seq = NextEventKey(subscriber->seq);
    if (subscriber->answerPending)
        subscriber->heldMessages.push_back(std::move(message));
    else
        notifies.push_back(
            Notify{subscriber, subscriber->callbackAddress, subscriber->callbackPort, std::move(message)});
}

void EventSubscriptions::ReleaseHeld(const Subscriber& subscriber)
{
    std::lock_guard order(sendOrder_);
    std::vector<Notify> notifies;
    std::shared_ptr<WebClient> client;
    {
        std::lock_guard hold(lock_);
        // The flag is cleared and the messages are taken in one locked step. A concurrent Send
        // waits on sendOrder_, so its newer NOTIFY reaches the client after the held ones.
        subscriber->answerPending = false;
        for (std::string& message : subscriber->heldMessages)
            notifies.push_back(
                Notify{subscriber, subscriber->callbackAddress, subscriber->callbackPort, std::move(message)});
        subscriber->heldMessages.clear();
        client = client_;
    }
    Hand(notifies, client);
}

void EventSubscriptions::Hand(std::vector<Notify>& notifies, const std::shared_ptr<WebClient>& client)
{
    if (!client)
        return;
    for (Notify& notify : notifies) {
        // The callback can run more than once for a request, so answered remembers a response head
        // seen in an earlier call until the one marked done. Setting begin to end takes the
        // response bytes as read, since their content is not used.
        client->QueueRaw(notify.address, notify.port, std::move(notify.message), std::string(),
                         [self = shared_from_this(), subscriber = notify.subscriber,
                          answered = false](WebResponseCall& call) mutable {
                             answered = answered || call.head;
                             call.begin = call.end;
                             if (call.done)
                                 self->OnDelivered(subscriber, answered);
                         });
    }
}

void EventSubscriptions::OnDelivered(const Subscriber& subscriber, bool answered)
{
    // Any answer, whatever its status, counts as delivered.
    if (answered)
        return;
    std::lock_guard hold(lock_);
    // Several NOTIFYs to one subscriber may fail; only the first failure has to search the lists.
    if (subscriber->dropped)
        return;
    subscriber->dropped = true;
    // A subscriber does not record its service, so all the lists are searched.
    for (std::vector<Subscriber>& list : lists_)
        std::erase(list, subscriber);
}
