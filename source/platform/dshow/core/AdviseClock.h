#pragma once
// The advise requests of a reference clock, kept by one thread that signals their
// events when they fall due. A clock derives from it and says what time it is and how
// long the thread may wait before it looks again. The thread also looks at once
// whenever the process's current clock (platform/kernel/Clock.h) is advanced or
// replaced, so nothing waits on wall-clock time under a test's manual clock.
#include "platform/com/ComObject.h"
#include "platform/dshow/core/FilterInterfaces.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Handle.h"

#include <map>
#include <mutex>

class AdviseClock : public ComObject<IReferenceClock> {
public:
    HRESULT GetTime(REFERENCE_TIME* time) override;
    // Signals the event once at baseTime + streamTime; before it returns when that has
    // passed (the cookie is then no longer pending).
    HRESULT AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HANDLE event, DWORD_PTR* cookie) override;
    // Signals the event at startTime and every period after it.
    HRESULT AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME period, HANDLE semaphore,
                           DWORD_PTR* cookie) override;
    // S_FALSE for a cookie that is not (or no longer) pending.
    HRESULT Unadvise(DWORD_PTR cookie) override;

protected:
    AdviseClock();
    ~AdviseClock() override;

    // The clock's time, never running backwards; called with lock_ held.
    virtual REFERENCE_TIME NowLocked() = 0;
    // How long the thread may wait, in milliseconds (INFINITE for ever), when the next
    // request falls due at `next` and the time is `now`; called with lock_ held.
    virtual DWORD WaitBeforeLocked(REFERENCE_TIME next, REFERENCE_TIME now) = 0;
    // Ends the thread. A derived clock calls it first in its destructor, since the thread
    // asks the derived clock for the time.
    void StopAdviseThread();

    std::mutex lock_;

private:
    struct Advise {
        REFERENCE_TIME due;
        REFERENCE_TIME period;
        HANDLE event;
    };

    HRESULT AddAdvise(const Advise& advise, DWORD_PTR* cookie);
    static DWORD Start(void* self);
    void Work();

    std::map<DWORD_PTR, Advise> advises_;
    DWORD_PTR nextCookie_ = 1;
    bool exiting_ = false;
    UniqueHandle wake_;
    UniqueHandle thread_;
    ClockWakerToken waker_ = 0;
};
