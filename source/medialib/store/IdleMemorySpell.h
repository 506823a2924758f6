#pragma once
// What a thread that waits for work hands back once none came for IdleMilliseconds:
// the page caches of the thread's own stores (what its last work read, which the next
// work reads from the file again) and the heap's free pages. Once per quiet spell; the
// next piece of work starts a new spell. The thread decides when it looks: on a timer
// set for End, or on each turn of its own wait loop.
//
// Used on the thread whose stores it releases; Releases may be read from any thread.
#include "platform/kernel/Clock.h"

#include <atomic>
#include <optional>

class IdleMemorySpell {
public:
    static constexpr ULONGLONG IdleMilliseconds = 5000;

    // The clock times the spells.
    explicit IdleMemorySpell(Clock& clock) : clock_(clock) {}

    // Work ran now: a new quiet spell begins.
    void NoteWork();
    // Milliseconds until the spell has lasted IdleMilliseconds (0 once it has), or none
    // while no spell waits for its release.
    std::optional<ULONGLONG> Remaining() const;
    // The time of the clock at which the spell will have lasted IdleMilliseconds, or none
    // while no spell waits for its release.
    std::optional<ULONGLONG> End() const;
    // Releases the memory when the spell has lasted long enough and has not released
    // it yet; true when it did.
    bool ReleaseIfQuiet();
    // How often the memory went back (tests).
    int Releases() const { return releases_; }

private:
    Clock& clock_;
    ULONGLONG lastWork_ = 0;
    bool waiting_ = false;
    std::atomic<int> releases_{0};
};
