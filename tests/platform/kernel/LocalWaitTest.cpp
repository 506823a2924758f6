/*
 * Covers waiting, threads, last errors, critical sections and the clock within a single process.
 * The wait tests share a fixture with an auto-reset event, a manual-reset event and a running
 * thread, held in that order in one array, so a wait result names an index from 0 to 2. A separate
 * release event lets the thread end, either during a test or in TearDown. Sleeps give other
 * threads time to reach their waits, and time-outs keep a missed signal from blocking a test for
 * good.
 */
#include "platform/kernel/CriticalSection.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A thread that runs until its release event is set.
DWORD WaitForRelease(void* parameter)
{
    WaitForSingleObject(static_cast<HANDLE>(parameter), INFINITE);
    return 0;
}

DWORD ReportThreadId(void* parameter)
{
    *static_cast<DWORD*>(parameter) = GetCurrentThreadId();
    return 0;
}

class LocalWaitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The second argument chooses manual reset and the third the initial state, so all three
        // events start unsignalled and only the first is cleared by a successful wait.
        autoReset_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        manualReset_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        release_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        thread_.Reset(CreateThread(nullptr, 0, WaitForRelease, release_.Get(), 0, nullptr));
        ASSERT_TRUE(autoReset_ && manualReset_ && release_ && thread_);
        handles_[0] = autoReset_.Get();
        handles_[1] = manualReset_.Get();
        handles_[2] = thread_.Get();
    }

    void TearDown() override
    {
        // The thread waits without limit, so it must be released before it is waited for. A test
        // may have set the event already; setting a manual-reset event again changes nothing.
        SetEvent(release_.Get());
        WaitForSingleObject(thread_.Get(), INFINITE);
    }

    UniqueHandle autoReset_, manualReset_, release_, thread_;
    HANDLE handles_[3] = {};
};

TEST_F(LocalWaitTest, WaitForAnyGivesTheLowestSignalledIndex)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForMultipleObjects(3, handles_, FALSE, 50), WAIT_TIMEOUT);
    // A little less than the 50 ms asked for, to allow for rounding in the clocks.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);

    ASSERT_TRUE(SetEvent(manualReset_.Get()));
    EXPECT_EQ(WaitForMultipleObjects(3, handles_, FALSE, 0), WAIT_OBJECT_0 + 1);
    ASSERT_TRUE(SetEvent(autoReset_.Get()));
    ASSERT_TRUE(SetEvent(autoReset_.Get()));
    // Both events are signalled now and index 0 wins. That wait uses up the auto-reset event, so
    // the next one falls through to index 1.
    EXPECT_EQ(WaitForMultipleObjects(3, handles_, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(3, handles_, FALSE, 0), WAIT_OBJECT_0 + 1) << "two sets signal once";

    // The manual-reset event would otherwise still answer at index 1 and hide the thread at index
    // 2.
    ASSERT_TRUE(ResetEvent(manualReset_.Get()));
    std::thread setter([&] {
        std::this_thread::sleep_for(30ms);
        SetEvent(release_.Get());
    });
    EXPECT_EQ(WaitForMultipleObjects(3, handles_, FALSE, 5000), WAIT_OBJECT_0 + 2);
    setter.join();
    EXPECT_EQ(WaitForSingleObject(thread_.Get(), 0), WAIT_OBJECT_0) << "an ended thread stays signalled";
}

TEST_F(LocalWaitTest, WaitForAllTakesNothingUntilEverythingIsSignalled)
{
    ASSERT_TRUE(SetEvent(autoReset_.Get()));
    ASSERT_TRUE(SetEvent(manualReset_.Get()));
    // Both events are set but the thread is still running, so the wait for all three has to time
    // out.
    EXPECT_EQ(WaitForMultipleObjects(3, handles_, TRUE, 50), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(autoReset_.Get(), 0), WAIT_OBJECT_0) << "not taken by the failed wait";
    // The check above took the signal itself, so it is set again for the wait that should succeed.
    ASSERT_TRUE(SetEvent(autoReset_.Get()));

    std::thread ender([&] {
        std::this_thread::sleep_for(30ms);
        SetEvent(release_.Get());
    });
    // A wait for all has no single index to report and gives WAIT_OBJECT_0.
    EXPECT_EQ(WaitForMultipleObjects(3, handles_, TRUE, 5000), WAIT_OBJECT_0);
    ender.join();
    EXPECT_EQ(WaitForSingleObject(autoReset_.Get(), 0), WAIT_TIMEOUT) << "taken by the wait";
    // The same wait leaves a manual-reset event signalled.
    EXPECT_EQ(WaitForSingleObject(manualReset_.Get(), 0), WAIT_OBJECT_0);
}

TEST_F(LocalWaitTest, AutoResetEventReleasesOneWaitingThreadPerSignal)
{
    std::atomic<int> released{0};
    std::thread waiters[2];
    for (auto& waiter : waiters) {
        waiter = std::thread([&] {
            if (WaitForSingleObject(autoReset_.Get(), 5000) == WAIT_OBJECT_0)
                ++released;
        });
    }
    // Lets both threads get into their waits, so that the signal meets two waiters and not just
    // one.
    std::this_thread::sleep_for(50ms);
    SetEvent(autoReset_.Get());
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (released == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    // Time for a wrongly released second waiter to show.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(released, 1);
    SetEvent(autoReset_.Get());
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(released, 2);
}

TEST_F(LocalWaitTest, DescriptorEndsTheWaitAfterTheObjects)
{
    // The counter starts at 1 and is never read here, so the descriptor stays readable for all
    // three waits.
    const int descriptor = eventfd(1, EFD_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    // The descriptor counts as one more entry after the handles: with three handles its index is
    // 3, and with none it is 0.
    EXPECT_EQ(WaitForMultipleObjectsOrDescriptor(3, handles_, FALSE, 1000, descriptor), WAIT_OBJECT_0 + 3);
    SetEvent(manualReset_.Get());
    // Both are ready, and the object is reported ahead of the descriptor.
    EXPECT_EQ(WaitForMultipleObjectsOrDescriptor(3, handles_, FALSE, 1000, descriptor), WAIT_OBJECT_0 + 1);
    // A descriptor alone needs no handles.
    EXPECT_EQ(WaitForMultipleObjectsOrDescriptor(0, nullptr, FALSE, 1000, descriptor), WAIT_OBJECT_0);
    close(descriptor);
}

TEST_F(LocalWaitTest, BadArgumentsFail)
{
    EXPECT_EQ(WaitForMultipleObjects(0, handles_, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The same object twice in a wait for all is refused, even with both entries valid.
    const HANDLE twice[] = {manualReset_.Get(), manualReset_.Get()};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // Created signalled, so a wait that still reached the closed event would succeed instead of
    // failing.
    HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(CloseHandle(closed));
    EXPECT_FALSE(CloseHandle(closed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The handle is open but belongs to a thread, so the kind of object is checked as well.
    EXPECT_FALSE(SetEvent(thread_.Get()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ThreadTest, ThreadIdIsTheOneTheThreadSees)
{
    DWORD seen = 0;
    DWORD reported = 0;
    UniqueHandle thread(CreateThread(nullptr, 1 << 20, ReportThreadId, &seen, 0, &reported));
    ASSERT_TRUE(thread);
    // The thread writes to a local variable of this test, so it must have ended before the value
    // is read.
    ASSERT_EQ(WaitForSingleObject(thread.Get(), 5000), WAIT_OBJECT_0);
    EXPECT_EQ(seen, reported);
    EXPECT_NE(reported, GetCurrentThreadId());
}

DWORD ReportStopSignalsBlocked(void* parameter)
{
    sigset_t mask;
    // With a null set nothing is changed and the current mask is only read.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    *static_cast<bool*>(parameter) = sigismember(&mask, SIGTERM) == 1 && sigismember(&mask, SIGINT) == 1;
    return 0;
}

TEST(ThreadTest, ThreadsStartWithTheStopSignalsBlocked)
{
    bool blocked = false;
    UniqueHandle thread(CreateThread(nullptr, 0, ReportStopSignalsBlocked, &blocked, 0, nullptr));
    ASSERT_TRUE(thread);
    ASSERT_EQ(WaitForSingleObject(thread.Get(), 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(blocked);
    // Starting the thread must leave the creator's own mask as it was, with SIGTERM still
    // deliverable here.
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_EQ(sigismember(&mask, SIGTERM), 0);
}

TEST(LastErrorTest, EachThreadHasItsOwn)
{
    SetLastError(ERROR_ALREADY_EXISTS);
    // Starts at a value other than ERROR_SUCCESS, which is zero, so the check fails if the thread
    // stores nothing.
    DWORD other = 1;
    std::thread([&] { other = GetLastError(); }).join();
    EXPECT_EQ(other, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
}

TEST(CriticalSectionTest, OwnerNestsAndOthersEnterAfterTheLastLeave)
{
    CriticalSection section;
    // The attempt needs a thread of its own, because the owner would simply nest. It leaves again
    // on success, and the join makes the result ready to read.
    const auto otherCanEnter = [&] {
        bool entered = false;
        std::thread([&] {
            entered = section.TryEnter();
            if (entered)
                section.Leave();
        }).join();
        return entered;
    };
    {
        CriticalSectionLock outer(section);
        {
            CriticalSectionLock inner(section);
            EXPECT_FALSE(otherCanEnter());
        }
        // The inner lock has gone but the outer entry still counts, so others stay out.
        EXPECT_FALSE(otherCanEnter());
    }
    EXPECT_TRUE(otherCanEnter());
}

TEST(TimeTest, TicksFollowTheMonotonicClock)
{
    const ULONGLONG before = GetTickCount64();
    Sleep(30);
    const ULONGLONG after = GetTickCount64();
    EXPECT_GE(after - before, 30u);
    EXPECT_LT(after - before, 5000u);
    // The 32-bit count wraps, so the difference is cut to a DWORD: a later count of 3 after
    // 0xFFFFFFFE gives 5, not a huge number.
    EXPECT_LE(static_cast<DWORD>(GetTickCount() - static_cast<DWORD>(after)), 1000u);
}

}
