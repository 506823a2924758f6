#pragma once
// The quiet spells of a thread of the server that answers requests (IdleMemorySpell):
// a Search of a large library fills the caches of the thread's own stores with pages
// no later request reads. A spell's end is one timer on the thread's chain, armed
// while a spell runs, so a server that gets no requests does not wake for it.
//
// Told of requests on the chain's thread, whose stores it releases; Releases may be
// read from any thread.
#include "medialib/store/IdleMemorySpell.h"
#include "platform/kernel/Clock.h"
#include "platform/microstack/TimerMonitor.h"

#include <memory>

class IdleMemoryRelease {
public:
    static constexpr ULONGLONG IdleMilliseconds = IdleMemorySpell::IdleMilliseconds;

    // timers belongs to the chain of this thread; its clock times the spells.
    IdleMemoryRelease(std::shared_ptr<TimerMonitor> timers, Clock& clock);
    ~IdleMemoryRelease();
    IdleMemoryRelease(const IdleMemoryRelease&) = delete;
    IdleMemoryRelease& operator=(const IdleMemoryRelease&) = delete;

    // A request ran now: a new quiet spell begins.
    void NoteRequest();
    // How often the memory went back (tests).
    int Releases() const { return spell_.Releases(); }

private:
    // Sets the timer for the end of the spell.
    void Arm();
    void OnDue();

    std::shared_ptr<TimerMonitor> timers_;
    IdleMemorySpell spell_;
    bool armed_ = false;
};
