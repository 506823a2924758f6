#pragma once
// The reference clock of a graph without a renderer clock: the process's current clock
// (platform/kernel/Clock.h), in steps of 10,000 units (one millisecond), never running
// backwards. Advise requests are kept by one thread that signals their events when
// they fall due; whenever the current clock advances or is replaced (a test's manual
// clock), the thread looks at the time again, so nothing waits on wall-clock time
// under a manual clock.
#include "platform/com/ComObject.h"
#include "platform/dshow/core/FilterInterfaces.h"
#include "platform/kernel/Clock.h"

#include <map>
#include <mutex>

class CSystemClock : public ComObject<IReferenceClock> {
public:
    CSystemClock();
    ~CSystemClock() override;

    HRESULT GetTime(REFERENCE_TIME* time) override;
    // Signals the event once at baseTime + streamTime (at once when that has passed).
    HRESULT AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HANDLE event, DWORD_PTR* cookie) override;
    // Signals the event at startTime and every period after it.
    HRESULT AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME period, HANDLE semaphore,
                           DWORD_PTR* cookie) override;
    // S_FALSE for a cookie that is not (or no longer) pending.
    HRESULT Unadvise(DWORD_PTR cookie) override;

private:
    struct Advise {
        REFERENCE_TIME due;
        REFERENCE_TIME period;
        HANDLE event;
    };

    REFERENCE_TIME Now();
    HRESULT AddAdvise(const Advise& advise, DWORD_PTR* cookie);
    static DWORD Start(void* self);
    void Work();

    std::mutex lock_;
    REFERENCE_TIME last_ = 0;
    std::map<DWORD_PTR, Advise> advises_;
    DWORD_PTR nextCookie_ = 1;
    bool exiting_ = false;
    UniqueHandle wake_;
    UniqueHandle thread_;
    ClockWakerToken waker_ = 0;
};
