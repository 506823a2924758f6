#pragma once
// An event in a shared segment: one word that waiters of any process sleep on
// with a futex, bit 0 the signalled state and the bits above it counting the
// SetEvent calls. Setting wakes every waiter; for an auto-reset event exactly
// one of them takes the signal with a compare-and-swap, and a manual-reset
// waiter also leaves when a SetEvent came since it began, even if the event
// was reset again at once. A waiter killed while asleep holds nothing, so it
// cannot swallow a signal.
#include "platform/kernel/EventObject.h"
#include "platform/kernel/SharedSegment.h"

#include <atomic>
#include <cstdint>
#include <memory>

struct SharedEventState {
    std::atomic<std::uint32_t> word;
    std::uint32_t manualReset;
};

class SharedEvent : public EventObject {
public:
    static void Initialise(void* data, bool manualReset, bool initialState);

    explicit SharedEvent(std::shared_ptr<SharedSegment> segment);

    DWORD Wait(const Deadline& deadline) override;
    bool Set() override;
    bool Reset() override;

private:
    // Takes the signal (an auto-reset event) or sees it; seen is the word read.
    bool TryTake(std::uint32_t& seen);

    std::shared_ptr<SharedSegment> segment_;
    SharedEventState* state_;
};
