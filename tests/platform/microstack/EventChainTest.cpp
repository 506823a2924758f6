/*
 * Checks an event loop that calls its links before and after each poll, and the timers that run on
 * it. The first tests start the loop on a thread of their own; the timer tests take a running one
 * from a fixture and hand it work through OnChain. Callbacks write to a journal, on which the test
 * thread waits. Time is a manual clock in all tests that use timers, so an entry falls due only
 * when the test advances it. A test that starts its own thread must stop the chain and join before
 * its locals go away.
 */
#include "WebHelpers.h"

#include "platform/microstack/EventChain.h"
#include "platform/microstack/TimerMonitor.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records what happens and lets the test wait for it without sleeping.
class Journal {
public:
    void Add(std::string line)
    {
        std::lock_guard hold(lock_);
        lines_.push_back(std::move(line));
        changed_.notify_all();
    }
    // The condition is tested before the first wait, so lines added earlier count. It runs with
    // the lock held and so must not call back into the journal. After 10 seconds without success
    // the result is false, and the test fails instead of hanging.
    bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& done)
    {
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(10), [&] { return done(lines_); });
    }
    bool WaitForCount(std::size_t count)
    {
        return WaitFor([count](const auto& lines) { return lines.size() >= count; });
    }
    // Returns a copy, so the test can compare the lines while the chain thread goes on adding.
    std::vector<std::string> Lines()
    {
        std::lock_guard hold(lock_);
        return lines_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

class CountingLink : public ChainLink {
public:
    explicit CountingLink(EventChain& chain) : chain_(chain) {}
    void PreSelect(PollSet&, int&) override
    {
        // Once false, the flag stays false, so a single call on a wrong thread is still visible at
        // the end.
        onChainThread_ = onChainThread_ && chain_.IsChainThread();
        ++pre_;
    }
    void PostSelect(int, const PollSet&) override
    {
        onChainThread_ = onChainThread_ && chain_.IsChainThread();
        // Counted before the journal line is added: a test that has waited for n lines then finds
        // at least n here.
        ++post_;
        passed_.Add("pass");
    }
    void Destroy() override { ++destroyed_; }
    void OnChainStop() override { ++stopped_; }

    EventChain& chain_;
    // Atomic because the test may read these while the chain thread is still running.
    std::atomic<int> pre_{0};
    std::atomic<int> post_{0};
    std::atomic<int> destroyed_{0};
    std::atomic<int> stopped_{0};
    std::atomic<bool> onChainThread_{true};
    Journal passed_;
};

TEST(EventChainTest, PassesRunOnTheChainThreadAndWakeAndStopWorkFromOtherThreads)
{
    ManualClock clock;
    EventChain chain(clock);
    auto link = std::make_shared<CountingLink>(chain);
    chain.AddLink(link);
    std::thread runner([&] { chain.Run(); });

    // With nothing to wait for, the poll blocks until a wake; each wake is one pass.
    ASSERT_TRUE(link->passed_.WaitForCount(1));
    // Waiting for each pass before the next wake keeps two wakes from being drained by one pass,
    // which would leave the count short.
    for (std::size_t i = 2; i <= 4; ++i) {
        chain.Wake();
        ASSERT_TRUE(link->passed_.WaitForCount(i));
    }
    chain.Stop();
    runner.join();
    EXPECT_TRUE(link->onChainThread_);
    // Equal counts show that stopping does not cut a pass between its two halves.
    EXPECT_EQ(link->pre_.load(), link->post_.load());
    // Stopping tells the link once but does not destroy it; the chain object still exists at this
    // point.
    EXPECT_EQ(link->stopped_, 1);
    EXPECT_EQ(link->destroyed_, 0);
}

// Holds the chain in its first PreSelect until the test lets it go.
class HoldingLink : public ChainLink {
public:
    void PreSelect(PollSet&, int&) override
    {
        // exchange returns the old value, so only the first pass enters. A second set_value on the
        // same promise would throw.
        if (!held_.exchange(true)) {
            entered.set_value();
            release.get_future().wait();
        }
    }
    void PostSelect(int, const PollSet&) override {}

    std::promise<void> entered;
    std::promise<void> release;

private:
    std::atomic<bool> held_{false};
};

TEST(EventChainTest, ALinkThatJoinsDuringAPassIsNotLeftWithoutItsWake)
{
    ManualClock clock;
    EventChain chain(clock);
    auto holder = std::make_shared<HoldingLink>();
    chain.AddLink(holder);
    std::thread runner([&] { chain.Run(); });
    // From here on the chain thread is known to be inside PreSelect, so the link added next really
    // joins in the middle of a pass.
    holder->entered.get_future().wait();
    // The pass in progress took its links already; it drains the wake that announces
    // the new link, and nothing else wakes the chain afterwards.
    auto joined = std::make_shared<CountingLink>(chain);
    chain.AddLink(joined);
    holder->release.set_value();
    EXPECT_TRUE(joined->passed_.WaitForCount(1));
    chain.Stop();
    runner.join();
}

TEST(EventChainTest, PauseStopsPassesAndTimersUntilResume)
{
    ManualClock clock;
    EventChain chain(clock);
    auto link = std::make_shared<CountingLink>(chain);
    chain.AddLink(link);
    auto monitor = TimerMonitor::Create(chain);
    Journal fired;
    std::atomic<bool> resumed{false};
    int key = 0;
    monitor->AddMilliseconds(&key, 10, 0, [&](std::intptr_t) { fired.Add(resumed ? "after" : "before"); });
    // Paused before the thread starts, so no pass can slip through ahead of the pause.
    chain.Pause();
    std::thread runner([&] { chain.Run(); });
    // The timer is due after 10 ms and the clock now stands 20 ms on, so only the pause holds it
    // back.
    clock.Advance(20);
    chain.Wake();
    EXPECT_EQ(link->post_, 0);
    // Set before Resume, because the callback may run at once and has to find the new value.
    resumed = true;
    chain.Resume();
    ASSERT_TRUE(fired.WaitForCount(1));
    EXPECT_EQ(fired.Lines(), std::vector<std::string>{"after"});
    chain.Stop();
    runner.join();
}

TEST(EventChainTest, DestroyCallsEveryLinkOnce)
{
    auto first = std::make_shared<int>(0);
    auto second = std::make_shared<int>(0);
    // The counters are shared with the test, so they can still be read when the chain and its
    // links are gone.
    struct DestroyLink : ChainLink {
        explicit DestroyLink(std::shared_ptr<int> count) : count_(std::move(count)) {}
        void PreSelect(PollSet&, int&) override {}
        void PostSelect(int, const PollSet&) override {}
        void Destroy() override { ++*count_; }
        std::shared_ptr<int> count_;
    };
    {
        EventChain chain;
        chain.AddLink(std::make_shared<DestroyLink>(first));
        chain.AddLink(std::make_shared<DestroyLink>(second));
        // Stopped in advance, so that Run returns on this thread instead of waiting in the poll.
        chain.Stop();
        chain.Run();
    }
    // Read after the chain's scope has ended, so the count covers its destructor as well as Run:
    // each link must be destroyed exactly once over both.
    EXPECT_EQ(*first, 1);
    EXPECT_EQ(*second, 1);
}

class TimerTest : public ::testing::Test {
protected:
    void OnChain(const std::function<void()>& body) { running_.OnChain(body); }

    web_test::RunningChain running_;
    // These refer to parts of running_, which must be declared first because members are
    // initialised in the order of declaration.
    ManualClock& clock_ = running_.clock;
    std::shared_ptr<TimerMonitor> monitor_ = running_.timers;
    Journal journal_;
};

TEST_F(TimerTest, EntriesFireInDueOrderWithTheirMarks)
{
    int a = 0;
    int b = 0;
    // Added in one call on the chain thread, so that all four entries count from the same clock
    // value and none can fire in between.
    OnChain([&] {
        monitor_->AddMilliseconds(&a, 300, 3, [&](std::intptr_t mark) { journal_.Add("a" + std::to_string(mark)); });
        monitor_->AddSeconds(&b, 1, 7, [&](std::intptr_t mark) { journal_.Add("b" + std::to_string(mark)); });
        monitor_->AddMilliseconds(&b, 100, 1, [&](std::intptr_t mark) { journal_.Add("b" + std::to_string(mark)); });
        monitor_->AddMilliseconds(&a, 100, 2, [&](std::intptr_t mark) { journal_.Add("a" + std::to_string(mark)); });
    });
    // One millisecond short of the first entries. The next step reaches 300 and makes three due
    // together: b1 and a2 at 100, in the order they were added, then a3 at 300. b7 follows at
    // 1000.
    clock_.Advance(99);
    clock_.Advance(201);
    ASSERT_TRUE(journal_.WaitForCount(3));
    clock_.Advance(700);
    ASSERT_TRUE(journal_.WaitForCount(4));
    EXPECT_EQ(journal_.Lines(), (std::vector<std::string>{"b1", "a2", "a3", "b7"}));
}

TEST_F(TimerTest, ACallbackReArmsItselfAndRemovalCallsDestroy)
{
    int key = 0;
    int other = 0;
    int destroyed = 0;
    std::function<void(std::intptr_t)> tick = [&](std::intptr_t mark) {
        // The next entry is added before the line is written. The test advances the clock as soon
        // as it sees the line, and an entry added after that would be due 100 ms too late.
        if (mark < 3)
            monitor_->AddMilliseconds(&key, 100, mark + 1, tick);
        journal_.Add("tick" + std::to_string(mark));
    };
    OnChain([&] {
        monitor_->AddMilliseconds(&key, 100, 1, tick);
        monitor_->AddSeconds(
            &other, 5, 0, [&](std::intptr_t) { journal_.Add("other"); }, [&] { ++destroyed; });
        monitor_->AddSeconds(
            &other, 6, 0, [&](std::intptr_t) { journal_.Add("other"); }, [&] { ++destroyed; });
    });
    for (int i = 1; i <= 3; ++i) {
        clock_.Advance(100);
        ASSERT_TRUE(journal_.WaitForCount(i));
    }
    // One Remove takes both entries of this key and runs the destroy callback of each, hence the 2
    // below; the callbacks themselves must not run.
    OnChain([&] { monitor_->Remove(&other); });
    EXPECT_EQ(destroyed, 2);
    EXPECT_FALSE(monitor_->HasEntries(&other));
    clock_.Advance(10000);
    // After a jump past the 5 s and 6 s marks, this empty call gives the chain a turn in which a
    // wrongly kept entry could show up.
    OnChain([] {});
    EXPECT_EQ(journal_.Lines(), (std::vector<std::string>{"tick1", "tick2", "tick3"}));
}

TEST_F(TimerTest, AnEntryAddedFromAnotherThreadFiresAfterTheClockAdvances)
{
    OnChain([] {});
    int key = 0;
    // Called from the test thread, not through OnChain, so the chain has to learn of the new entry
    // from outside.
    monitor_->AddSeconds(&key, 2, 0, [&](std::intptr_t) { journal_.Add("fired"); });
    clock_.Advance(1999);
    OnChain([] {});
    EXPECT_TRUE(journal_.Lines().empty());
    clock_.Advance(1);
    EXPECT_TRUE(journal_.WaitForCount(1));
}

TEST_F(TimerTest, AnEntryAddedAtATimeFiresThenThoughTheClockWentOnBeforeItWasAdded)
{
    int key = 0;
    OnChain([&] {
        // With the clock at t, the first entry is due at t + 100 however late it is added. The
        // second counts from t + 60, when it is added, and so is due at t + 160.
        const ULONGLONG due = clock_.Now() + 100;
        clock_.Advance(60);
        monitor_->AddAt(&key, due, 0, [&](std::intptr_t) { journal_.Add("at"); });
        monitor_->AddMilliseconds(&key, 100, 0, [&](std::intptr_t) { journal_.Add("after"); });
    });
    // Reaches t + 100, where only the first entry is due; the empty call below gives the second a
    // chance to fire too early before the journal is compared.
    clock_.Advance(40);
    ASSERT_TRUE(journal_.WaitForCount(1));
    OnChain([] {});
    EXPECT_EQ(journal_.Lines(), (std::vector<std::string>{"at"}));
    clock_.Advance(60);
    ASSERT_TRUE(journal_.WaitForCount(2));
    EXPECT_EQ(journal_.Lines(), (std::vector<std::string>{"at", "after"}));
}

} // namespace
