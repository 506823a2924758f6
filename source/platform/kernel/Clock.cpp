#include "platform/kernel/Clock.h"

#include "platform/kernel/Immortal.h"
#include "platform/kernel/Time.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

class SystemClock : public Clock {
public:
    ULONGLONG NowMilliseconds() const override { return GetTickCount64(); }
    int PollTimeout(ULONGLONG due) const override
    {
        const ULONGLONG now = GetTickCount64();
        if (due <= now)
            return 0;
        return static_cast<int>(std::min<ULONGLONG>(due - now, 0x7FFFFFFF));
    }
};

struct Wakers {
    std::mutex lock;
    ClockWakerToken next = 1;
    std::map<ClockWakerToken, std::function<void()>> functions;
};

Wakers& TheWakers()
{
    static Immortal<Wakers> wakers;
    return *wakers;
}

std::atomic<Clock*>& Installed()
{
    static std::atomic<Clock*> clock{nullptr};
    return clock;
}

void WakeAll()
{
    Wakers& wakers = TheWakers();
    std::lock_guard guard(wakers.lock);
    for (const auto& [token, waker] : wakers.functions)
        waker();
}

}

Clock& CurrentClock()
{
    static Immortal<SystemClock> system;
    Clock* installed = Installed().load();
    return installed != nullptr ? *installed : *system;
}

void SetCurrentClock(Clock* clock)
{
    Installed().store(clock);
    WakeAll();
}

void ManualClock::Advance(ULONGLONG milliseconds)
{
    now_ += milliseconds;
    WakeAll();
}

ClockWakerToken AddClockWaker(std::function<void()> waker)
{
    Wakers& wakers = TheWakers();
    std::lock_guard guard(wakers.lock);
    const ClockWakerToken token = wakers.next++;
    wakers.functions.emplace(token, std::move(waker));
    return token;
}

void RemoveClockWaker(ClockWakerToken token)
{
    Wakers& wakers = TheWakers();
    std::lock_guard guard(wakers.lock);
    wakers.functions.erase(token);
}
