#include "LumaroDMS/IdleMemoryRelease.h"

#include "medialib/store/MediaStoreRegistry.h"

#include <malloc.h>

IdleMemoryRelease::IdleMemoryRelease(std::shared_ptr<TimerMonitor> timers, Clock& clock)
        : timers_(std::move(timers)),
          clock_(clock)
{}

IdleMemoryRelease::~IdleMemoryRelease()
{
    timers_->Remove(this);
}

void IdleMemoryRelease::NoteRequest()
{
    lastRequest_ = clock_.Now();
    if (!armed_)
        Arm(IdleMilliseconds);
}

void IdleMemoryRelease::Arm(ULONGLONG delay)
{
    armed_ = true;
    timers_->AddMilliseconds(this, delay, 0, [this](std::intptr_t) { OnDue(); });
}

void IdleMemoryRelease::OnDue()
{
    armed_ = false;
    const ULONGLONG quiet = clock_.Now() - lastRequest_;
    if (quiet < IdleMilliseconds) {
        // A request came since the timer was armed: the spell ends later.
        Arm(IdleMilliseconds - quiet);
        return;
    }
    ReleaseThreadStoreCaches();
    malloc_trim(0);
    ++releases_;
}
