#pragma once
// An event chain: one thread runs a poll loop over the descriptors of every link.
// Each pass calls every link's PreSelect (adds descriptors, may shorten the block
// time), polls, then calls every link's PostSelect with the poll result and the
// sets. Handlers run on the chain thread only. Stop, Wake, Pause and Resume may be
// called from any thread. Pause lets the current pass finish; then the chain idles,
// looking again every 100 ms, calling no link and running no timer until Resume.
// Destroying the chain calls every link's Destroy once (the chain must not run).
#include "platform/com/UniqueFd.h"
#include "platform/kernel/Clock.h"
#include "platform/microstack/PollSet.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ChainLink {
public:
    virtual ~ChainLink() = default;
    // blockMilliseconds: -1 blocks until a descriptor or a wake.
    virtual void PreSelect(PollSet& sets, int& blockMilliseconds) = 0;
    virtual void PostSelect(int pollResult, const PollSet& sets) = 0;
    virtual void Destroy() {}
    // Run on the chain thread when Run ends because of Stop.
    virtual void OnChainStop() {}
};

class EventChain {
public:
    // Every wait of the chain and of its links measures time on the clock.
    explicit EventChain(Clock& clock = SystemClock());
    ~EventChain();
    EventChain(const EventChain&) = delete;
    EventChain& operator=(const EventChain&) = delete;

    // From any thread; a link added from another thread joins at the next pass.
    void AddLink(std::shared_ptr<ChainLink> link);

    // Blocks until Stop.
    void Run();
    void Stop();
    // The current poll returns at once.
    void Wake();
    void Pause();
    void Resume();

    bool IsChainThread() const;
    bool IsRunning() const { return running_; }
    Clock& GetClock() const { return clock_; }

    static constexpr int PausedLookMilliseconds = 100;

private:
    void RunPass();
    void Idle();
    std::vector<std::shared_ptr<ChainLink>> LinksNow();
    // Links are only ever added, so a larger count means one joined.
    bool HasLinksBeyond(std::size_t count);

    Clock& clock_;
    int wakerCookie_;
    UniqueFd wakeEvent_;
    std::mutex linksLock_;
    std::vector<std::shared_ptr<ChainLink>> links_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> running_{false};
    std::atomic<std::thread::id> thread_{};
};
