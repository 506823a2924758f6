#pragma once
// The reference clock of a graph without a renderer clock: the process's current clock
// (platform/kernel/Clock.h), in steps of 10,000 units (one millisecond), never running
// backwards. Its advise requests wait as the current clock's poll time-out says, so
// nothing waits on wall-clock time under a manual clock.
#include "platform/dshow/core/AdviseClock.h"

class CSystemClock : public AdviseClock {
public:
    CSystemClock() = default;
    ~CSystemClock() override;

private:
    REFERENCE_TIME NowLocked() override;
    DWORD WaitBeforeLocked(REFERENCE_TIME next, REFERENCE_TIME now) override;

    REFERENCE_TIME last_ = 0;
};
