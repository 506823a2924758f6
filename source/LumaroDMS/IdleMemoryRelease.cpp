#include "LumaroDMS/IdleMemoryRelease.h"

IdleMemoryRelease::IdleMemoryRelease(std::shared_ptr<TimerMonitor> timers, Clock& clock)
        : timers_(std::move(timers)),
          spell_(clock)
{}

IdleMemoryRelease::~IdleMemoryRelease()
{
    timers_->Remove(this);
}

void IdleMemoryRelease::NoteRequest()
{
    spell_.NoteWork();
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
    // A request came since the timer was armed: the spell ends later.
    if (!spell_.ReleaseIfQuiet())
        if (const std::optional<ULONGLONG> remaining = spell_.Remaining())
            Arm(*remaining);
}
