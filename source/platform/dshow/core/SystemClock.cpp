/*
 * Supplies AdviseClock with the time and the length of its waits, converting between milliseconds
 * and reference time units.
 */
#include "platform/dshow/core/SystemClock.h"

#include "platform/kernel/Wait.h"

#include <algorithm>

namespace {
constexpr REFERENCE_TIME kUnitsPerMillisecond = 10000;
}

CSystemClock::~CSystemClock()
{
    // The advise thread uses this class's overrides, so it must end before they go.
    StopAdviseThread();
}

REFERENCE_TIME CSystemClock::NowLocked()
{
    auto now = static_cast<REFERENCE_TIME>(CurrentClock().Now()) * kUnitsPerMillisecond;
    last_ = std::max(last_, now);
    return last_;
}

DWORD CSystemClock::WaitBeforeLocked(REFERENCE_TIME next, REFERENCE_TIME)
{
    // Rounds up so the wait does not end early: 25,001 units become 3 ms.
    auto dueMs = static_cast<ULONGLONG>((next + kUnitsPerMillisecond - 1) / kUnitsPerMillisecond);
    int poll = CurrentClock().PollTimeout(dueMs);
    return poll < 0 ? INFINITE : static_cast<DWORD>(poll);
}
