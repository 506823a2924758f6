/*
 * Turns a relative time-out into an absolute monotonic time once, at construction, so that a wait
 * resumed after an interruption keeps its first end instead of starting the full time-out again.
 * INFINITE leaves the end time at zero, which is why the queries test infinite_ first.
 */
#include "platform/kernel/Deadline.h"

#include "platform/kernel/Wait.h"

#include <climits>
#include <cstdint>

namespace {

constexpr std::int64_t NanosecondsPerSecond = 1000000000;

std::int64_t ToNanoseconds(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * NanosecondsPerSecond + time.tv_nsec;
}

}

timespec MonotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

Deadline::Deadline(DWORD milliseconds) : infinite_(milliseconds == INFINITE), immediate_(milliseconds == 0)
{
    if (infinite_)
        return;
    // Widened to 64 bits before multiplying: 5000 ms is 5,000,000,000 ns, more than 32 bits hold.
    const std::int64_t end = ToNanoseconds(MonotonicNow()) + static_cast<std::int64_t>(milliseconds) * 1000000;
    when_.tv_sec = static_cast<time_t>(end / NanosecondsPerSecond);
    when_.tv_nsec = static_cast<long>(end % NanosecondsPerSecond);
}

bool Deadline::HasPassed() const
{
    return !infinite_ && ToNanoseconds(MonotonicNow()) >= ToNanoseconds(when_);
}

int Deadline::RemainingMilliseconds() const
{
    if (infinite_)
        return -1;
    const std::int64_t left = ToNanoseconds(when_) - ToNanoseconds(MonotonicNow());
    if (left <= 0)
        return 0;
    // Rounded up so that poll does not return just before the end: 1 ns left gives 1 ms, and
    // 1,000,001 ns gives 2 ms.
    const std::int64_t milliseconds = (left + 999999) / 1000000;
    return milliseconds > INT_MAX ? INT_MAX : static_cast<int>(milliseconds);
}
