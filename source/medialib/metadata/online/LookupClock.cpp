/*
 * Hands out one replaceable clock: a pointer that is null selects the steady clock. Steady time
 * does not go back, so callers can subtract an earlier reading without wrapping the unsigned
 * result.
 */
#include "medialib/metadata/online/LookupClock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct SteadyClock final : LookupClock {
    ULONGLONG NowMs() override
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }
    void SleepMs(ULONGLONG milliseconds) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

SteadyClock steadyClock;
std::atomic<LookupClock*> processClock{nullptr};

} // namespace

LookupClock& GetLookupClock()
{
    // Loaded once, so the test and the use see the same pointer.
    LookupClock* clock = processClock.load();
    return clock ? *clock : steadyClock;
}

void SetLookupClock(LookupClock* clock)
{
    processClock.store(clock);
}
