/*
 * Keeps pending advise requests in a map and signals them from one thread, which starts with the
 * first request that must wait. The thread sleeps until the next due time or until wake_ is set by
 * a new request, a change of the clock or the shutdown. lock_ guards the map, the cookies and the
 * exit flag.
 */
#include "platform/dshow/core/AdviseClock.h"

#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"

#include <algorithm>
#include <limits>

AdviseClock::AdviseClock() : wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    HANDLE wake = wake_.Get();
    waker_ = AddClockWaker([wake] { SetEvent(wake); });
}

AdviseClock::~AdviseClock()
{
    StopAdviseThread();
}

// The waker goes first, so that clock changes stop signalling the event. The wait is made without
// lock_, which Work needs in order to see exiting_. A second call finds nothing left to stop.
void AdviseClock::StopAdviseThread()
{
    if (waker_ != 0) {
        RemoveClockWaker(waker_);
        waker_ = 0;
    }
    {
        std::lock_guard lock(lock_);
        exiting_ = true;
    }
    SetEvent(wake_.Get());
    if (thread_) {
        WaitForSingleObject(thread_.Get(), INFINITE);
        thread_.Reset();
    }
}

HRESULT AdviseClock::GetTime(REFERENCE_TIME* time)
{
    if (!time)
        return E_POINTER;
    std::lock_guard lock(lock_);
    *time = NowLocked();
    return S_OK;
}

HRESULT AdviseClock::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HANDLE event, DWORD_PTR* cookie)
{
    if (!event || !cookie)
        return E_POINTER;
    // The limit is tested by subtraction because adding the two times first could overflow.
    if (baseTime < 0 || streamTime < 0 || baseTime > std::numeric_limits<REFERENCE_TIME>::max() - streamTime)
        return E_INVALIDARG;
    {
        // A time that has passed is signalled here: a renderer behind its clock asks for
        // every sample, and a trip through the thread made each of them wait for it.
        std::lock_guard lock(lock_);
        if (baseTime + streamTime <= NowLocked()) {
            *cookie = nextCookie_++;
            // The cookie is used up but not stored, so Unadvise answers S_FALSE for it.
            SetEvent(event);
            return S_OK;
        }
    }
    return AddAdvise({baseTime + streamTime, 0, event}, cookie);
}

HRESULT AdviseClock::AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME period, HANDLE semaphore,
                                    DWORD_PTR* cookie)
{
    if (!semaphore || !cookie)
        return E_POINTER;
    if (startTime < 0 || period <= 0)
        return E_INVALIDARG;
    return AddAdvise({startTime, period, semaphore}, cookie);
}

HRESULT AdviseClock::AddAdvise(const Advise& advise, DWORD_PTR* cookie)
{
    {
        std::lock_guard lock(lock_);
        if (!wake_)
            return E_OUTOFMEMORY;
        if (!thread_) {
            // The new thread blocks on lock_ until the request below is stored.
            thread_.Reset(CreateThread(nullptr, 0, &AdviseClock::Start, this, 0, nullptr));
            if (!thread_)
                return E_OUTOFMEMORY;
        }
        *cookie = nextCookie_++;
        advises_[*cookie] = advise;
    }
    // The thread may be asleep until a later due time, so it has to work out its wait again.
    SetEvent(wake_.Get());
    return S_OK;
}

HRESULT AdviseClock::Unadvise(DWORD_PTR cookie)
{
    std::lock_guard lock(lock_);
    return advises_.erase(cookie) ? S_OK : S_FALSE;
}

DWORD AdviseClock::Start(void* self)
{
    static_cast<AdviseClock*>(self)->Work();
    return 0;
}

void AdviseClock::Work()
{
    for (;;) {
        DWORD timeout = INFINITE;
        {
            std::lock_guard lock(lock_);
            if (exiting_)
                return;
            const REFERENCE_TIME now = NowLocked();
            REFERENCE_TIME next = std::numeric_limits<REFERENCE_TIME>::max();
            for (auto it = advises_.begin(); it != advises_.end();) {
                Advise& advise = it->second;
                // One-shot requests are removed once signalled. A periodic one moves to its first
                // due time after now: due 100, period 30 and now 175 give 100 + (75 / 30 + 1) * 30
                // = 190.
                if (advise.due <= now) {
                    SetEvent(advise.event);
                    if (advise.period == 0) {
                        it = advises_.erase(it);
                        continue;
                    }
                    // One signal per call, however many periods were missed.
                    advise.due += ((now - advise.due) / advise.period + 1) * advise.period;
                }
                next = std::min(next, advise.due);
                ++it;
            }
            // The maximum stands for an empty map, where the thread sleeps until it is woken.
            if (next != std::numeric_limits<REFERENCE_TIME>::max())
                timeout = WaitBeforeLocked(next, now);
        }
        // A wake set after the lock was released is not lost: the event stays set until this wait
        // consumes it.
        WaitForSingleObject(wake_.Get(), timeout);
    }
}
