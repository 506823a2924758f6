#pragma once
// What a thread of the server that answers requests hands back once none came for
// IdleMilliseconds: the page caches of the thread's own stores (a Search of a large
// library fills them with pages no later request reads) and the heap's free pages.
// Once per quiet spell; the next request starts a new spell and reads its pages from
// the file again. A spell's end is one timer on the thread's chain, armed while a
// spell runs, so a server that gets no requests does not wake for it.
//
// Told of requests on the chain's thread, whose stores it releases; Releases may be
// read from any thread.
#include "platform/kernel/Clock.h"
#include "platform/microstack/TimerMonitor.h"

#include <atomic>
#include <memory>

class IdleMemoryRelease {
public:
    static constexpr ULONGLONG IdleMilliseconds = 5000;

    // timers belongs to the chain of this thread; its clock times the spells.
    IdleMemoryRelease(std::shared_ptr<TimerMonitor> timers, Clock& clock);
    ~IdleMemoryRelease();
    IdleMemoryRelease(const IdleMemoryRelease&) = delete;
    IdleMemoryRelease& operator=(const IdleMemoryRelease&) = delete;

    // A request ran now: a new quiet spell begins.
    void NoteRequest();
    // How often the memory went back (tests).
    int Releases() const { return releases_; }

private:
    void Arm(ULONGLONG delay);
    void OnDue();

    std::shared_ptr<TimerMonitor> timers_;
    Clock& clock_;
    ULONGLONG lastRequest_ = 0;
    bool armed_ = false;
    std::atomic<int> releases_{0};
};
