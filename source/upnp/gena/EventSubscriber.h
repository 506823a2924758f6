#pragma once
// One subscription to a service's events: where its NOTIFYs go, its event key and
// when it ends. A subscriber is shared: its list holds it while it is subscribed and
// every NOTIFY in flight holds it until its delivery completes. Its fields are
// guarded by the lock of the lists that hold it.
#include "platform/com/HResult.h"

#include <cstdint>
#include <string>
#include <vector>

struct EventSubscriber {
    // "uuid:" and 8-4-4-4-12 lower-case hexadecimal digits.
    std::string sid;
    // The event key of the next NOTIFY.
    std::uint32_t seq = 0;
    // IPv4, network byte order.
    std::uint32_t callbackAddress = 0;
    std::uint16_t callbackPort = 80;
    // URL-escaped, as it goes into the request line.
    std::string callbackPath;
    // Set once, when a failed delivery took the subscriber out of its list.
    bool dropped = false;
    // Seconds of the monotonic tick at which the subscription ends.
    ULONGLONG expiry = 0;
    // Until its SUBSCRIBE answer has been written, a new subscriber's NOTIFYs wait here,
    // in key order, so that none reaches the peer before the SID does.
    bool answerPending = false;
    std::vector<std::string> heldMessages;
};

// A subscription id that no peer can guess: a random GUID in the form above.
HRESULT MakeSubscriptionId(std::string& sid);

// The key after `seq`: it wraps from 4294967295 to 1, since 0 marks the initial event.
std::uint32_t NextEventKey(std::uint32_t seq);
