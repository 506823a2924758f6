#pragma once
// Monotonic milliseconds for code that waits on time (event chains, message queues,
// window timers), so that tests can replace real time by a manual clock. A waiter
// computes its poll time-out with PollTimeout and registers a waker; a manual clock
// calls the wakers when it advances, so a waiter looks at the time again at once
// instead of sleeping.
//
// Event chains are given their clock. Message queues and window timers read the
// process's current clock: the system clock unless a test installed another.
#include "platform/com/HResult.h"

#include <functional>
#include <map>
#include <mutex>

class Clock {
public:
    using Waker = std::function<void()>;

    virtual ~Clock() = default;
    virtual ULONGLONG Now() const = 0;
    // Milliseconds poll may block before `due`: 0 once it has passed; -1 (wait for a
    // waker) on a clock that moves only when told to.
    virtual int PollTimeout(ULONGLONG due) const = 0;

    // The waker runs on the advancing thread; it must only signal. Returns a cookie
    // for RemoveWaker. The system clock never calls wakers.
    int AddWaker(Waker waker);
    void RemoveWaker(int cookie);

protected:
    void WakeAll();

private:
    std::mutex lock_;
    std::map<int, Waker> wakers_;
    int nextCookie_ = 1;
};

// The process-wide real clock (GetTickCount64).
Clock& SystemClock();

// Starts at the given time and moves only when told to.
class ManualClock final : public Clock {
public:
    explicit ManualClock(ULONGLONG start = 1000000) : now_(start) {}

    ULONGLONG Now() const override;
    int PollTimeout(ULONGLONG due) const override { return due <= Now() ? 0 : -1; }
    // Moves the time forward and wakes its own waiters, and the current clock's
    // waiters when it is the current clock.
    void Advance(ULONGLONG milliseconds);

private:
    mutable std::mutex nowLock_;
    ULONGLONG now_;
};

// The current clock; the system clock unless SetCurrentClock installed another.
Clock& CurrentClock();
// Installs a clock (null restores the system clock) and wakes every waiter of the
// current clock. The clock must outlive its installation.
void SetCurrentClock(Clock* clock);

// Waiters on whatever clock is current: called whenever the current clock's time may
// have jumped (it advanced, or another clock was installed). The token removes it.
using ClockWakerToken = unsigned long;
ClockWakerToken AddClockWaker(std::function<void()> waker);
void RemoveClockWaker(ClockWakerToken token);
