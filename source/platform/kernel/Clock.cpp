/*
 * Takes time from the system tick count or from a manually advanced clock, and tells waiters when
 * that time may have jumped. There are two kinds of waker list: one in each Clock, run by WakeAll,
 * and one for the process, run when SetCurrentClock installs a clock or the current manual clock
 * advances. Wakers run while their list's lock is held, so a waker must not add or remove wakers
 * on that same list.
 */
#include "platform/kernel/Clock.h"

#include "platform/kernel/Immortal.h"
#include "platform/kernel/Time.h"

#include <algorithm>
#include <atomic>

namespace {

class RealClock final : public Clock {
public:
    ULONGLONG Now() const override { return GetTickCount64(); }
    int PollTimeout(ULONGLONG due) const override
    {
        const ULONGLONG now = GetTickCount64();
        // Tested before subtracting, because the values are unsigned: a due time already past
        // would wrap to a huge time-out.
        if (due <= now)
            return 0;
        // Poll takes an int, so a longer wait is cut to the largest int and the waiter has to look
        // at the time again when it ends.
        return static_cast<int>(std::min<ULONGLONG>(due - now, 0x7FFFFFFF));
    }
};

struct CurrentClockWakers {
    std::mutex lock;
    ClockWakerToken next = 1;
    std::map<ClockWakerToken, std::function<void()>> functions;
};

CurrentClockWakers& TheCurrentClockWakers()
{
    static Immortal<CurrentClockWakers> wakers;
    return *wakers;
}

std::atomic<Clock*>& Installed()
{
    static std::atomic<Clock*> clock{nullptr};
    return clock;
}

void WakeCurrentClockWaiters()
{
    CurrentClockWakers& wakers = TheCurrentClockWakers();
    std::lock_guard guard(wakers.lock);
    for (const auto& [token, waker] : wakers.functions)
        waker();
}

}

int Clock::AddWaker(Waker waker)
{
    std::lock_guard hold(lock_);
    const int cookie = nextCookie_++;
    wakers_.emplace(cookie, std::move(waker));
    return cookie;
}

void Clock::RemoveWaker(int cookie)
{
    std::lock_guard hold(lock_);
    wakers_.erase(cookie);
}

void Clock::WakeAll()
{
    std::lock_guard hold(lock_);
    for (const auto& [cookie, waker] : wakers_)
        waker();
}

Clock& SystemClock()
{
    static Immortal<RealClock> clock;
    return *clock;
}

ULONGLONG ManualClock::Now() const
{
    std::lock_guard hold(nowLock_);
    return now_;
}

void ManualClock::Advance(ULONGLONG milliseconds)
{
    {
        // Released before the wakers run, so that a waker, or a thread it wakes, can call Now
        // without blocking on this lock.
        std::lock_guard hold(nowLock_);
        now_ += milliseconds;
    }
    WakeAll();
    // Waiters of the process list follow the current clock alone, so advancing some other manual
    // clock leaves them undisturbed.
    if (&CurrentClock() == this)
        WakeCurrentClockWaiters();
}

Clock& CurrentClock()
{
    Clock* installed = Installed().load();
    return installed != nullptr ? *installed : SystemClock();
}

void SetCurrentClock(Clock* clock)
{
    // Stored before waking, so that a woken waiter already reads the new clock.
    Installed().store(clock);
    WakeCurrentClockWaiters();
}

ClockWakerToken AddClockWaker(std::function<void()> waker)
{
    CurrentClockWakers& wakers = TheCurrentClockWakers();
    std::lock_guard guard(wakers.lock);
    const ClockWakerToken token = wakers.next++;
    wakers.functions.emplace(token, std::move(waker));
    return token;
}

void RemoveClockWaker(ClockWakerToken token)
{
    CurrentClockWakers& wakers = TheCurrentClockWakers();
    std::lock_guard guard(wakers.lock);
    wakers.functions.erase(token);
}
