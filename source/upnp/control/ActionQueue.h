#pragma once
// The in-process server's action host: typed actions queued from any thread for the
// chain that runs the local content services. Each queued action holds one holder of
// the queue's; queuing wakes the chain, whose link takes the actions out in order.
// Actions still queued when the queue goes are released without running and without
// a word to their sinks.
#include "platform/microstack/EventChain.h"
#include "upnp/soap/UpnpAction.h"

#include <deque>
#include <mutex>

class ActionQueue {
public:
    explicit ActionQueue(EventChain& chain) : chain_(chain) {}
    ~ActionQueue() { DiscardAll(); }
    ActionQueue(const ActionQueue&) = delete;
    ActionQueue& operator=(const ActionQueue&) = delete;

    // Adds a holder, appends, and wakes the chain.
    HRESULT Enqueue(UpnpAction* action);
    // The first action with the queue's holder, which the caller now owns; null when
    // the queue is empty.
    UpnpAction* Dequeue();
    // Releases every queued action's holder, outside the lock.
    void DiscardAll();

private:
    EventChain& chain_;
    std::mutex lock_;
    std::deque<UpnpAction*> actions_;
};
