// Thread hooks: the starts run before the routine in the order added, the ends after
// it in the reverse order, all before whoever waits for the thread sees it end.
#include "platform/kernel/Handle.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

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
