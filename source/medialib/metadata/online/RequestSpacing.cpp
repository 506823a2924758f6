/*
 * Spaces requests by sleeping under the lock for whatever remains of the interval.
 */
#include "medialib/metadata/online/RequestSpacing.h"

#include "medialib/metadata/online/LookupClock.h"

void RequestSpacing::Wait()
{
    std::lock_guard guard(lock_);
    LookupClock& clock = GetLookupClock();
    if (!first_) {
        // With 300 ms elapsed, the sleep is 700 ms.
        const ULONGLONG elapsed = clock.NowMs() - last_;
        if (elapsed < kIntervalMs)
            clock.SleepMs(kIntervalMs - elapsed);
    }
    first_ = false;
    last_ = clock.NowMs();
}

RequestSpacing& RequestSpacing::Process()
{
    static RequestSpacing spacing;
    return spacing;
}
