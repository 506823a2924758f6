// Thread priorities: idle is SCHED_IDLE, lowest is nice 19, both for that thread only;
// below normal only where the thread can be raised back;
// an ended thread is refused.
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

struct Observed {
    HANDLE go = nullptr;
    std::atomic<int> policy{-1};
    std::atomic<int> nice{-100};
};

DWORD WaitThenLook(void* parameter)
{
    auto& observed = *static_cast<Observed*>(parameter);
    WaitForSingleObject(observed.go, INFINITE);
    observed.policy = sched_getscheduler(0);
    observed.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return 0;
}

}

TEST(ThreadPriorityTest, IdleAndLowestReachOnlyTheGivenThread)
{
    // An idle thread keeps the niceness it was started with (the suite may run under nice).
    const int inherited = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    const struct {
        int priority;
        int policy;
        int nice;
    } cases[] = {{THREAD_PRIORITY_IDLE, SCHED_IDLE, inherited}, {THREAD_PRIORITY_LOWEST, SCHED_OTHER, 19}};
    for (const auto& c : cases) {
        Observed observed;
        UniqueHandle go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        observed.go = go.Get();
        UniqueHandle thread(CreateThread(nullptr, 0, WaitThenLook, &observed, 0, nullptr));
        ASSERT_TRUE(thread);
        ASSERT_TRUE(SetThreadPriority(thread.Get(), c.priority));
        SetEvent(go.Get());
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread.Get(), 10000));
        EXPECT_EQ(c.policy, observed.policy) << c.priority;
        EXPECT_EQ(c.nice, observed.nice) << c.priority;
        EXPECT_EQ(SCHED_OTHER, sched_getscheduler(0));

        SetLastError(0);
        EXPECT_FALSE(SetThreadPriority(thread.Get(), c.priority));
        EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    }
}

TEST(ThreadPriorityTest, BelowNormalNeverStrandsAThread)
{
    // Where the process may not return to nice 0, below normal leaves the thread as it
    // is; where it may, the thread goes to nice 1 and back to 0 with normal.
    rlimit limit{};
    ASSERT_EQ(0, getrlimit(RLIMIT_NICE, &limit));
    const bool mayRaise = geteuid() == 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 20;
    std::atomic<int> stage{0};
    std::atomic<int> niceBelow{-100};
    std::atomic<int> niceBack{-100};
    const int inherited = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    std::thread worker([&] {
        EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL));
        niceBelow = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL) || !mayRaise);
        niceBack = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        stage = 1;
    });
    worker.join();
    ASSERT_EQ(1, stage.load());
    if (mayRaise) {
        EXPECT_EQ(1, niceBelow.load());
        EXPECT_EQ(0, niceBack.load());
    } else {
        EXPECT_EQ(inherited, niceBelow.load());
        EXPECT_EQ(inherited, niceBack.load());
    }
}
