#include "platform/dshow/core/SystemClock.h"

#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"

#include <algorithm>
#include <limits>

namespace {
constexpr REFERENCE_TIME kUnitsPerMillisecond = 10000;
}

CSystemClock::CSystemClock() : wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    HANDLE wake = wake_.Get();
    waker_ = AddClockWaker([wake] { SetEvent(wake); });
}

CSystemClock::~CSystemClock()
{
    RemoveClockWaker(waker_);
    {
        std::lock_guard lock(lock_);
        exiting_ = true;
    }
    SetEvent(wake_.Get());
    if (thread_)
        WaitForSingleObject(thread_.Get(), INFINITE);
}

REFERENCE_TIME CSystemClock::Now()
{
    auto now = static_cast<REFERENCE_TIME>(CurrentClock().Now()) * kUnitsPerMillisecond;
    last_ = std::max(last_, now);
    return last_;
}

HRESULT CSystemClock::GetTime(REFERENCE_TIME* time)
{
    if (!time)
        return E_POINTER;
    std::lock_guard lock(lock_);
    *time = Now();
    return S_OK;
}

HRESULT CSystemClock::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HANDLE event, DWORD_PTR* cookie)
{
    if (!event || !cookie)
        return E_POINTER;
    if (baseTime < 0 || streamTime < 0 || baseTime > std::numeric_limits<REFERENCE_TIME>::max() - streamTime)
        return E_INVALIDARG;
    return AddAdvise({baseTime + streamTime, 0, event}, cookie);
}

HRESULT CSystemClock::AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME period, HANDLE semaphore,
                                     DWORD_PTR* cookie)
{
    if (!semaphore || !cookie)
        return E_POINTER;
    if (startTime < 0 || period <= 0)
        return E_INVALIDARG;
    return AddAdvise({startTime, period, semaphore}, cookie);
}

HRESULT CSystemClock::AddAdvise(const Advise& advise, DWORD_PTR* cookie)
{
    {
        std::lock_guard lock(lock_);
        if (!wake_)
            return E_OUTOFMEMORY;
        if (!thread_) {
            thread_.Reset(CreateThread(nullptr, 0, &CSystemClock::Start, this, 0, nullptr));
            if (!thread_)
                return E_OUTOFMEMORY;
        }
        *cookie = nextCookie_++;
        advises_[*cookie] = advise;
    }
    SetEvent(wake_.Get());
    return S_OK;
}

HRESULT CSystemClock::Unadvise(DWORD_PTR cookie)
{
    std::lock_guard lock(lock_);
    return advises_.erase(cookie) ? S_OK : S_FALSE;
}

DWORD CSystemClock::Start(void* self)
{
    static_cast<CSystemClock*>(self)->Work();
    return 0;
}

void CSystemClock::Work()
{
    for (;;) {
        DWORD timeout = INFINITE;
        {
            std::lock_guard lock(lock_);
            if (exiting_)
                return;
            REFERENCE_TIME now = Now();
            REFERENCE_TIME next = std::numeric_limits<REFERENCE_TIME>::max();
            for (auto it = advises_.begin(); it != advises_.end();) {
                Advise& advise = it->second;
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
            if (next != std::numeric_limits<REFERENCE_TIME>::max()) {
                auto dueMs = static_cast<ULONGLONG>((next + kUnitsPerMillisecond - 1) / kUnitsPerMillisecond);
                int poll = CurrentClock().PollTimeout(dueMs);
                timeout = poll < 0 ? INFINITE : static_cast<DWORD>(poll);
            }
        }
        WaitForSingleObject(wake_.Get(), timeout);
    }
}
