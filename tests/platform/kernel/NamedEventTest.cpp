/*
 * Tests named events across processes: the parent creates an event, and children open it by name
 * and report the outcome of their wait as an exit code. Where a child must already be waiting, it
 * signals a pipe just before its wait, and the parent awaits that and then sleeps briefly. Signals
 * are set only after this, so the tests see how waiting processes are released. They cover both
 * reset modes, a waiter that is killed, time-outs and the life of the name.
 */
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/TestProcesses.h"
#include "platform/kernel/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

class NamedEventTest : public ::testing::Test {
protected:
    const std::wstring name_ = L"Global\\" + UniqueObjectName(L"Event");

    void TearDown() override { EXPECT_FALSE(SharedObjectExists(name_)); }

    // The state another process sees with a zero time-out.
    int PeekFromChild() const
    {
        // Only suits manual-reset events: on an auto-reset one the child's wait would take the
        // signal. Opening instead of creating makes a missing event a failure.
        return WaitChild(StartChild([&] {
            HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name_.c_str());
            if (event == nullptr)
                return ChildFailed;
            const DWORD result = WaitForSingleObject(event, 0);
            return result == WAIT_OBJECT_0 ? ChildOk : result == WAIT_TIMEOUT ? ChildTimedOut : ChildFailed;
        }));
    }

    // A child that waits for the event and tells whether it got it in time.
    pid_t StartWaiter(const SignalPipe& waiting, DWORD milliseconds) const
    {
        return StartChild([&, milliseconds] {
            // Insisting on ERROR_ALREADY_EXISTS proves that the child joined the parent's event
            // and did not make a new one.
            HANDLE event = CreateEventW(nullptr, FALSE, FALSE, name_.c_str());
            if (event == nullptr || GetLastError() != ERROR_ALREADY_EXISTS)
                return ChildFailed;
            // Sent before the wait begins, so a caller still has to allow a moment for the child
            // to get into it.
            waiting.Signal();
            const DWORD result = WaitForSingleObject(event, milliseconds);
            return result == WAIT_OBJECT_0 ? ChildOk : result == WAIT_TIMEOUT ? ChildTimedOut : ChildFailed;
        });
    }
};

TEST_F(NamedEventTest, ManualResetStateIsSeenByAnotherProcessWithZeroTimeOut)
{
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, name_.c_str()));
    ASSERT_TRUE(event);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(PeekFromChild(), ChildTimedOut);
    ASSERT_TRUE(SetEvent(event.Get()));
    EXPECT_EQ(PeekFromChild(), ChildOk);
    // A second look finds the event still signalled, as the first one did not clear it.
    EXPECT_EQ(PeekFromChild(), ChildOk);
    ASSERT_TRUE(ResetEvent(event.Get()));
    EXPECT_EQ(PeekFromChild(), ChildTimedOut);

    const int child = WaitChild(StartChild([&] {
        // The child asks for auto reset, but the existing event keeps its manual mode, which is
        // why both waits further down succeed.
        HANDLE own = CreateEventW(nullptr, FALSE, FALSE, name_.c_str());
        return own != nullptr && GetLastError() == ERROR_ALREADY_EXISTS && SetEvent(own) ? ChildOk : ChildFailed;
    }));
    ASSERT_EQ(child, ChildOk);
    EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_OBJECT_0);
}

TEST_F(NamedEventTest, OneAutoResetSignalWakesExactlyOneOfTwoWaitingProcesses)
{
    UniqueHandle event(CreateEventW(nullptr, FALSE, FALSE, name_.c_str()));
    ASSERT_TRUE(event);
    SignalPipe waiting;
    const pid_t waiters[] = {StartWaiter(waiting, 20000), StartWaiter(waiting, 20000)};
    // One call for each waiter, as both write to the same pipe.
    ASSERT_TRUE(waiting.Await());
    ASSERT_TRUE(waiting.Await());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    ASSERT_TRUE(SetEvent(event.Get()));
    bool ended[2] = {};
    int exitCodes[2] = {-1, -1};
    // A child known to have ended is not asked about again, so its stored exit code stays as it
    // was.
    const auto poll = [&] {
        for (int i = 0; i < 2; ++i)
            ended[i] = ended[i] || HasEnded(waiters[i], &exitCodes[i]);
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended[0] && !ended[1] && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        poll();
    }
    // Time for a wrongly released second waiter to end too.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    poll();
    // The values differ only when one child has ended and the other has not, which rules out none
    // as well as both.
    ASSERT_NE(ended[0], ended[1]) << "exactly one waiter is released";
    EXPECT_EQ(exitCodes[ended[0] ? 0 : 1], ChildOk);
    // The released waiter used up the signal, so nothing is left for the parent.
    EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_TIMEOUT);

    ASSERT_TRUE(SetEvent(event.Get()));
    EXPECT_EQ(WaitChild(waiters[ended[0] ? 1 : 0]), ChildOk);
}

TEST_F(NamedEventTest, WaiterKilledWhileWaitingDoesNotSwallowTheSignal)
{
    UniqueHandle event(CreateEventW(nullptr, FALSE, FALSE, name_.c_str()));
    ASSERT_TRUE(event);
    SignalPipe waiting;
    // Waits without limit, so only the kill can end it, and starts first so that it is already
    // waiting when the survivor arrives.
    const pid_t victim = StartWaiter(waiting, INFINITE);
    ASSERT_TRUE(waiting.Await());
    const pid_t survivor = StartWaiter(waiting, 20000);
    ASSERT_TRUE(waiting.Await());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(victim, SIGKILL);
    // Death by a signal is reported as 128 plus its number, here 128 + 9 = 137.
    EXPECT_EQ(WaitChild(victim), 128 + SIGKILL);

    ASSERT_TRUE(SetEvent(event.Get()));
    // Five seconds is well below the survivor's own 20, so a signal lost to the dead process shows
    // up here as a failure.
    EXPECT_EQ(WaitChild(survivor, std::chrono::seconds(5)), ChildOk);
}

TEST_F(NamedEventTest, SetAndResetAtOnceStillReleasesManualResetWaiters)
{
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, name_.c_str()));
    ASSERT_TRUE(event);
    SignalPipe waiting;
    const pid_t waiter = StartChild([&] {
        HANDLE own = OpenEventW(SYNCHRONIZE, FALSE, name_.c_str());
        // Sent even if opening failed, so the parent is not left waiting and learns of the failure
        // from the exit code.
        waiting.Signal();
        return own != nullptr && WaitForSingleObject(own, 20000) == WAIT_OBJECT_0 ? ChildOk : ChildFailed;
    });
    ASSERT_TRUE(waiting.Await());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(SetEvent(event.Get()));
    // The event may be unsignalled again before the waiter gets to run, so its release cannot
    // depend on finding the state still set.
    ASSERT_TRUE(ResetEvent(event.Get()));
    EXPECT_EQ(WaitChild(waiter, std::chrono::seconds(5)), ChildOk);
}

TEST_F(NamedEventTest, WaitTimesOutAfterItsTime)
{
    UniqueHandle event(CreateEventW(nullptr, FALSE, FALSE, name_.c_str()));
    ASSERT_TRUE(event);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event.Get(), 80), WAIT_TIMEOUT);
    // Allows 5 ms below the 80 asked for, for rounding in the clocks.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(75));
}

TEST_F(NamedEventTest, OpenEventFindsOnlyAnEventThatIsOpen)
{
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, name_.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    {
        UniqueHandle event(CreateEventW(nullptr, TRUE, TRUE, name_.c_str()));
        ASSERT_TRUE(event);
        // Two handles now hold the event. Both close at the end of the scope, and the name goes
        // with the last of them.
        UniqueHandle opened(OpenEventW(SYNCHRONIZE, FALSE, name_.c_str()));
        ASSERT_TRUE(opened);
        EXPECT_EQ(WaitForSingleObject(opened.Get(), 0), WAIT_OBJECT_0);
    }
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, name_.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}
