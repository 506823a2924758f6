#include "platform/kernel/Clock.h"

#include "platform/kernel/Time.h"


namespace {

class RealClock final : public Clock {
public:
    ULONGLONG Now() const override { return GetTickCount64(); }
};

}  // namespace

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
    static RealClock clock;
    return clock;
}

ULONGLONG ManualClock::Now() const
{
    std::lock_guard hold(nowLock_);
    return now_;
}

void ManualClock::Advance(ULONGLONG milliseconds)
{
    {
        std::lock_guard hold(nowLock_);
        now_ += milliseconds;
    }
    WakeAll();
}
