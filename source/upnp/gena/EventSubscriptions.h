#pragma once
// The subscriber lists of the device's three services and the sending of their
// events. One lock (the device stack's) guards every list, every subscriber's fields
// and the initial texts, whichever thread subscribes, sends or completes. NOTIFYs are
// built under it and handed to the web client only after it is released, so that a
// client completing at once could neither deadlock nor re-enter; a second lock keeps
// the building and the hand-over of concurrent sends in one order, so each
// subscriber's NOTIFYs leave in the order of their event keys. Every NOTIFY in flight
// holds this object and its subscriber until its completion has run on the client's
// chain, so the lists outlive every request that can still complete into them.
#include "platform/kernel/Clock.h"
#include "platform/microstack/HttpMessage.h"
#include "platform/microstack/WebClient.h"
#include "upnp/gena/EventService.h"
#include "upnp/gena/EventSubscriber.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class EventSubscriptions : public std::enable_shared_from_this<EventSubscriptions> {
public:
    // Live subscribers per service.
    static constexpr std::size_t MaxSubscribers = 10;

    // Expiry is counted in whole seconds of the clock (the web client's chain's).
    EventSubscriptions(Clock& clock, std::shared_ptr<WebClient> client);

    // The answer to a SUBSCRIBE from the peer (IPv4, network byte order): a renewal when
    // it carries a SID, else a new subscription, whose callback must name the peer
    // itself. Without `held`, a new subscriber's initial event is handed to the client
    // at once. With it, the new subscriber is stored there and its NOTIFYs, the initial
    // one first, wait until ReleaseHeld once the answer has been written.
    std::string AnswerSubscribe(const HttpMessage& request, std::uint32_t peerAddress,
                                std::shared_ptr<EventSubscriber>* held = nullptr);
    // Hands the subscriber's waiting NOTIFYs to the client, in key order; later ones go
    // out as they are sent.
    void ReleaseHeld(const std::shared_ptr<EventSubscriber>& subscriber);
    std::string AnswerUnsubscribe(const HttpMessage& request);

    // What each new subscriber of the service gets first; none while empty. The
    // ContentDirectory's is set from the start.
    void SetInitialProperties(EventService service, std::string properties);
    // Sends the property text to every subscriber of the service that has not expired.
    void Send(EventService service, std::string_view properties);
    // Empties the lists; nothing is sent afterwards.
    void Close();

private:
    using Subscriber = std::shared_ptr<EventSubscriber>;
    struct Notify {
        Subscriber subscriber;
        std::uint32_t address;
        std::uint16_t port;
        std::string message;
    };

    std::string Subscribe(EventService service, const HttpMessage& request, std::uint32_t peerAddress,
                          std::shared_ptr<EventSubscriber>* held);
    std::string Renew(EventService service, const std::string& sid, ULONGLONG seconds);
    ULONGLONG NowSeconds() const;
    // Under lock_: the next NOTIFY of the subscriber, with its key raised. It joins
    // `notifies`, or the subscriber's held messages while its answer is pending.
    static void BuildNotify(const Subscriber& subscriber, std::string_view properties, std::vector<Notify>& notifies);
    // Without lock_, under sendOrder_.
    void Hand(std::vector<Notify>& notifies, const std::shared_ptr<WebClient>& client);
    void OnDelivered(const Subscriber& subscriber, bool answered);

    Clock& clock_;
    std::mutex sendOrder_;
    std::mutex lock_;
    std::shared_ptr<WebClient> client_;
    std::array<std::vector<Subscriber>, EventServiceCount> lists_;
    std::array<std::string, EventServiceCount> initialProperties_;
};
