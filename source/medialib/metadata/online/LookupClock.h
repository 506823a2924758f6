#pragma once
// The millisecond clock of the online lookups' request spacing and artist memory.
// Tests set their own so that no test waits for real time.
#include "platform/com/HResult.h"

struct LookupClock {
    virtual ~LookupClock() = default;
    virtual ULONGLONG NowMs() = 0;
    virtual void SleepMs(ULONGLONG milliseconds) = 0;
};

// The process's clock: the steady clock unless a test set another.
LookupClock& GetLookupClock();
// Replaces the process's clock (null restores the steady clock). The clock must outlive
// its use; set it before lookups run.
void SetLookupClock(LookupClock* clock);
