#pragma once
// Monotonic milliseconds for code that waits on time (event chains, message queues),
// so that tests can replace real time by a manual clock. Waiters compute their poll
// time-outs from Now() and register a waker; a manual clock calls every waker when
// it advances, so a waiter looks at the time again at once instead of sleeping.
#include "platform/com/HResult.h"

#include <functional>
#include <map>
#include <mutex>

class Clock {
public:
    using Waker = std::function<void()>;

    virtual ~Clock() = default;
    virtual ULONGLONG Now() const = 0;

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
    // Moves the time forward and wakes every waiter.
    void Advance(ULONGLONG milliseconds);

private:
    mutable std::mutex nowLock_;
    ULONGLONG now_;
};
