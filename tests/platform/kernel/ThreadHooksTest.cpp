// A thread's end: the start hooks run before the routine in the order added, the end
// hooks after it in the reverse order, and the thread's own objects go after them, all
// before whoever waits for the thread sees it end.
#include "platform/kernel/Handle.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

thread_local std::string hookEvents;
std::mutex endedLock;
std::map<DWORD, std::string> endedEvents;

void PublishEvents()
{
    hookEvents += 'A';
    std::lock_guard hold(endedLock);
    endedEvents[GetCurrentThreadId()] = hookEvents;
}

DWORD NoteRoutine(void*)
{
    hookEvents += 'r';
    return 0;
}

std::atomic<bool> heldObjectGone{false};

// Slow to let go, as a database's close is.
struct HeldByTheThread {
    ~HeldByTheThread()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        heldObjectGone = true;
    }
};

thread_local HeldByTheThread heldByTheThread;

DWORD HoldRoutine(void*)
{
    static_cast<void>(&heldByTheThread);
    return 0;
}

}

TEST(ThreadHooksTest, StartsRunInOrderAndEndsInReverseBeforeTheHandleIsSignalled)
{
    ASSERT_TRUE(AddThreadHooks([] { hookEvents += 'a'; }, PublishEvents));
    ASSERT_TRUE(AddThreadHooks([] { hookEvents += 'b'; }, [] { hookEvents += 'B'; }));
    ASSERT_TRUE(AddThreadHooks(nullptr, nullptr));

    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, NoteRoutine, nullptr, 0, &id);
    ASSERT_NE(nullptr, thread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
    CloseHandle(thread);

    std::lock_guard hold(endedLock);
    EXPECT_EQ("abrBA", endedEvents[id]);
}

TEST(ThreadHooksTest, TheThreadsOwnObjectsAreGoneBeforeTheHandleIsSignalled)
{
    HANDLE thread = CreateThread(nullptr, 0, HoldRoutine, nullptr, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
    CloseHandle(thread);
    EXPECT_TRUE(heldObjectGone);
}
