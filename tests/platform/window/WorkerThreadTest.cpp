#include "platform/window/WindowTestHelpers.h"

#include "platform/kernel/Deadline.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"
#include "platform/window/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

DWORD LoopUntilQuit(void* ended)
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    static_cast<std::atomic<bool>*>(ended)->store(true);
    return 0;
}

TEST(WorkerThreadTest, StopRightAfterStartEndsTheThread)
{
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> ended{false};
        WorkerThread worker;
        ASSERT_EQ(worker.Start(LoopUntilQuit, &ended), S_OK);
        EXPECT_NE(worker.ThreadId(), 0u);
        EXPECT_EQ(worker.StopAndWait(), 0u);
        EXPECT_TRUE(ended);
        EXPECT_EQ(worker.ThreadId(), 0u);
        EXPECT_EQ(worker.ThreadHandle(), nullptr);
    }
}

struct Sending {
    HWND window;
    LRESULT answer = 0;
};

// Ends at its quit, but first sends to the window of the thread that stops it.
DWORD SendWhileEnding(void* parameter)
{
    auto* sending = static_cast<Sending*>(parameter);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    sending->answer = SendMessageW(sending->window, WM_USER, 0, 0);
    return 0;
}

TEST(WorkerThreadTest, StopAndWaitDeliversWhatTheEndingWorkerSends)
{
    TestWindow window([](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        return message == WM_USER ? std::optional<LRESULT>(8) : std::nullopt;
    });
    Sending sending{window.Get()};
    WorkerThread worker;
    ASSERT_EQ(worker.Start(SendWhileEnding, &sending), S_OK);
    EXPECT_EQ(worker.StopAndWait(), 0u);
    EXPECT_EQ(sending.answer, 8);
}

// Stops its worker as the thread that owns it ends, after that thread's queue is gone.
struct StoppedAtThreadEnd {
    ~StoppedAtThreadEnd()
    {
        worker.StopAndWait();
        endedBeforeStopReturned->store(ended.load());
    }
    WorkerThread worker;
    std::atomic<bool> ended{false};
    std::atomic<bool>* endedBeforeStopReturned = nullptr;
};

TEST(WorkerThreadTest, StopFromAnEndingThreadStillWaitsForTheWorker)
{
    std::atomic<bool> endedBeforeStopReturned{false};
    std::thread owner([&] {
        // Made before the thread's queue, so destroyed after it.
        thread_local StoppedAtThreadEnd stopped;
        stopped.endedBeforeStopReturned = &endedBeforeStopReturned;
        ASSERT_EQ(stopped.worker.Start(LoopUntilQuit, &stopped.ended), S_OK);
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    });
    owner.join();
    EXPECT_TRUE(endedBeforeStopReturned);
}

// Ignores its quit and waits for an event that the test sets at its end.
DWORD IgnoreQuit(void* release)
{
    WaitForSingleObject(release, INFINITE);
    return 0;
}

TEST(WorkerThreadTest, StopWithATimeOutLeavesAThreadThatIgnoresItsQuit)
{
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    WorkerThread worker;
    ASSERT_EQ(worker.Start(IgnoreQuit, release), S_OK);
    const Deadline atLeast(100);
    EXPECT_EQ(worker.Stop(100), 0u);
    EXPECT_TRUE(atLeast.HasPassed());
    EXPECT_EQ(worker.ThreadHandle(), nullptr);
    // The thread runs on detached; the process still ends cleanly.
    SetEvent(release);
    CloseHandle(release);
}

}
