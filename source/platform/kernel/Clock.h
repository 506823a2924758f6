#pragma once
// Monotonic milliseconds for timers that tests must drive without sleeping. The
// process reads one current clock: the system's monotonic clock unless a test has
// installed a ManualClock. A waiter that sleeps until a time on the clock asks
// PollTimeout how long poll may block, and registers a waker: advancing a manual
// clock calls every waker, so each waiting chain or message queue looks again.
#include "platform/com/HResult.h"

#include <atomic>
#include <functional>

class Clock {
public:
    virtual ~Clock() = default;
    virtual ULONGLONG NowMilliseconds() const = 0;
    // Milliseconds poll may block before `due`: 0 once it has passed; -1 (wait
    // for a waker) on a clock that moves only when told to.
    virtual int PollTimeout(ULONGLONG due) const = 0;
};

// The current clock; the system clock unless SetCurrentClock installed another.
Clock& CurrentClock();
// Installs a clock (null restores the system clock) and wakes every waiter. The
// clock must outlive its installation.
void SetCurrentClock(Clock* clock);

// Starts at 0 and moves only by Advance, which then wakes every waiter.
class ManualClock : public Clock {
public:
    ULONGLONG NowMilliseconds() const override { return now_.load(); }
    int PollTimeout(ULONGLONG due) const override { return due <= now_.load() ? 0 : -1; }
    void Advance(ULONGLONG milliseconds);

private:
    std::atomic<ULONGLONG> now_{0};
};

// Called (from the thread that advances or replaces the clock) whenever the time
// may have jumped. The token removes the waker again.
using ClockWakerToken = unsigned long;
ClockWakerToken AddClockWaker(std::function<void()> waker);
void RemoveClockWaker(ClockWakerToken token);
