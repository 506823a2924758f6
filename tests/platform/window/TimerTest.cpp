/*
 * Checks when WM_TIMER messages come, how often and in what order relative to other messages. The
 * TimerTest cases install a ManualClock, so time moves only through Advance and due times can be
 * tested to the millisecond. The last test leaves the clock alone and really waits. A timer that
 * is delivered becomes due again one period after its delivery.
 */
#include "platform/window/WindowTestHelpers.h"

#include "platform/kernel/Clock.h"
#include "platform/kernel/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class TimerTest : public ::testing::Test {
protected:
    // The clock is a member and outlives its use: it is installed after construction and taken out
    // in TearDown, before the fixture is destroyed.
    void SetUp() override { SetCurrentClock(&clock_); }
    void TearDown() override { SetCurrentClock(nullptr); }

    // The ids of the WM_TIMER messages waiting now, in the order they come.
    std::vector<UINT_PTR> TakeTimers()
    {
        std::vector<UINT_PTR> ids;
        MSG message;
        // Ends because the manual clock stands still here, so a timer just taken is not due again.
        while (PeekMessageW(&message, window_.Get(), 0, 0, PM_REMOVE)) {
            if (message.message == WM_TIMER)
                ids.push_back(message.wParam);
        }
        return ids;
    }

    ManualClock clock_;
    TestWindow window_;
};

TEST_F(TimerTest, TwoIdsFireInDueOrder)
{
    // Id 2 is due at 200 and id 1 at 300, so due order differs from id order. At 150 neither is
    // due, at 300 both are.
    SetTimer(window_.Get(), 2, 200, nullptr);
    SetTimer(window_.Get(), 1, 300, nullptr);
    clock_.Advance(150);
    EXPECT_TRUE(TakeTimers().empty());
    clock_.Advance(150);
    EXPECT_EQ(TakeTimers(), (std::vector<UINT_PTR>{2, 1}));
}

TEST_F(TimerTest, ALateTimerGivesOneMessageAndRearmsFromDelivery)
{
    SetTimer(window_.Get(), 7, 100, nullptr);
    // Three periods pass unread but give one message. Taken at 300, the timer is next due at 400:
    // nothing at 399, one message at 400.
    clock_.Advance(300);
    EXPECT_EQ(TakeTimers(), (std::vector<UINT_PTR>{7}));
    clock_.Advance(99);
    EXPECT_TRUE(TakeTimers().empty());
    clock_.Advance(1);
    EXPECT_EQ(TakeTimers(), (std::vector<UINT_PTR>{7}));
}

TEST_F(TimerTest, KillTimerStopsAtOnce)
{
    SetTimer(window_.Get(), 3, 100, nullptr);
    clock_.Advance(100);
    // The timer is already due but its message has not been taken; killing it must drop that too.
    EXPECT_TRUE(KillTimer(window_.Get(), 3));
    EXPECT_TRUE(TakeTimers().empty());
    EXPECT_FALSE(KillTimer(window_.Get(), 3));
}

TEST_F(TimerTest, SettingAnIdAgainReplacesItsPeriod)
{
    SetTimer(window_.Get(), 4, 100, nullptr);
    // Replaces the first timer, so nothing comes at 100 and a single message at 500.
    SetTimer(window_.Get(), 4, 500, nullptr);
    clock_.Advance(100);
    EXPECT_TRUE(TakeTimers().empty());
    clock_.Advance(400);
    EXPECT_EQ(TakeTimers(), (std::vector<UINT_PTR>{4}));
}

TEST_F(TimerTest, AdvancingTheClockWakesAWaitingLoop)
{
    SetTimer(window_.Get(), 9, 50, nullptr);
    std::atomic<bool> taken{false};
    std::thread advancer([&] {
        // Small steps until the loop has its message, whether it was already waiting or not.
        while (!taken) {
            clock_.Advance(10);
            std::this_thread::yield();
        }
    });
    MSG message{};
    const BOOL result = GetMessageW(&message, nullptr, 0, 0);
    // Must be set before the join, or the advancer never stops. The result is asserted only after
    // it, since leaving with the thread unjoined would end the process.
    taken = true;
    advancer.join();
    ASSERT_EQ(result, 1);
    EXPECT_EQ(message.message, WM_TIMER);
    EXPECT_EQ(message.wParam, 9u);
}

TEST_F(TimerTest, PostedMessagesAndTheQuitComeBeforeTimers)
{
    SetTimer(window_.Get(), 1, 10, nullptr);
    clock_.Advance(10);
    // Posted before WM_USER yet delivered after it: the quit waits until the posted messages are
    // gone, and the timer due first of all comes last.
    PostQuitMessage(3);
    PostMessageW(window_.Get(), WM_USER, 0, 0);
    MSG message;
    ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(message.message, WM_USER);
    ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), 0);
    EXPECT_EQ(message.wParam, 3u);
    ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(message.message, WM_TIMER);
}

TEST(SystemClockTimerTest, AWaitingLoopWakesWhenTheTimerIsDue)
{
    TestWindow window;
    // Read before the timer is set, so the measured time cannot come out shorter than the period.
    const ULONGLONG set = CurrentClock().Now();
    SetTimer(window.Get(), 5, 20, nullptr);
    MSG message{};
    ASSERT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(message.message, WM_TIMER);
    EXPECT_GE(CurrentClock().Now() - set, 20u);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_TIMER), WAIT_OBJECT_0);
    // The first delivery came at 20 or later and rearmed the timer, so the second is due at 40 at
    // the earliest.
    EXPECT_GE(CurrentClock().Now() - set, 40u);
}

}
