/*
 * Runs one timer per quiet spell: a request restarts the spell but leaves an armed timer alone,
 * and a timer that fires too early is armed again for the new end.
 */
#include "LumaroDMS/IdleMemoryRelease.h"

IdleMemoryRelease::IdleMemoryRelease(std::shared_ptr<TimerMonitor> timers, Clock& clock)
        : timers_(std::move(timers)),
          spell_(clock)
{}

IdleMemoryRelease::~IdleMemoryRelease()
{
    // The timer's callback captures this, so it must not outlive the object.
    timers_->Remove(this);
}

void IdleMemoryRelease::NoteRequest()
{
    spell_.NoteWork();
    if (!armed_)
        Arm();
}

void IdleMemoryRelease::Arm()
{
    const std::optional<ULONGLONG> end = spell_.End();
    if (!end)
        return;
    armed_ = true;
    timers_->AddAt(this, *end, 0, [this](std::intptr_t) { OnDue(); });
}

void IdleMemoryRelease::OnDue()
{
    armed_ = false;
    // A request came since the timer was armed: the spell ends later.
    if (!spell_.ReleaseIfQuiet())
        Arm();
}
