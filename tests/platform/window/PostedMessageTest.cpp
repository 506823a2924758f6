/*
 * Checks how posted messages travel from the posting thread to the one that reads them: through a
 * window's procedure, to the calling thread when no window is named, and not at all to a thread
 * that has ended. The handlers run on the test's own thread inside RunMessageLoop, so the counters
 * and pointers they capture need no lock. A handler ends its loop with PostQuitMessage, and the
 * posting threads are joined after that.
 */
#include "platform/window/WindowTestHelpers.h"

#include "platform/kernel/LastError.h"
#include "platform/kernel/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Payload {
    int value;
};

TEST(PostedMessageTest, WorkerPostRunsOnOwnerThreadWithPointersIntact)
{
    Payload first{7};
    Payload second{9};
    DWORD ranOn = 0;
    const Payload* gotW = nullptr;
    const Payload* gotL = nullptr;
    TestWindow window([&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (message != WM_USER + 1)
            return std::nullopt;
        ranOn = GetCurrentThreadId();
        gotW = reinterpret_cast<const Payload*>(wParam);
        gotL = reinterpret_cast<const Payload*>(lParam);
        PostQuitMessage(0);
        return 1;
    });
    std::thread worker([&] {
        EXPECT_TRUE(PostMessageW(window.Get(), WM_USER + 1, reinterpret_cast<WPARAM>(&first),
                                 reinterpret_cast<LPARAM>(&second)));
    });
    EXPECT_EQ(RunMessageLoop(), 0);
    worker.join();
    EXPECT_EQ(ranOn, GetCurrentThreadId());
    EXPECT_EQ(gotW, &first);
    EXPECT_EQ(gotL, &second);
}

TEST(PostedMessageTest, PostWithoutWindowReachesCallingThread)
{
    ASSERT_TRUE(PostMessageW(nullptr, WM_APP + 3, 11, 12));
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.hwnd, nullptr);
    EXPECT_EQ(message.message, WM_APP + 3);
    EXPECT_EQ(message.wParam, 11u);
    EXPECT_EQ(message.lParam, 12);
    // With no window there is no procedure to call, so the dispatch gives 0.
    EXPECT_EQ(DispatchMessageW(&message), 0);
}

TEST(PostedMessageTest, EightSendersKeepTheirOrderAndLoseNothing)
{
    constexpr int Senders = 8;
    constexpr int PerSender = 10000;
    std::vector<int> next(Senders, 0);
    int outOfOrder = 0;
    int received = 0;
    TestWindow window([&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (message != WM_USER)
            return std::nullopt;
        // next[s] is the number expected from sender s. Sender 3 posting 0, 1, 2 matches three
        // times and leaves next[3] at 3.
        if (static_cast<int>(lParam) != next[wParam]++)
            ++outOfOrder;
        // The quit comes with message 80000, so the loop returns only once everything has arrived.
        if (++received == Senders * PerSender)
            PostQuitMessage(0);
        return 0;
    });
    std::vector<std::thread> senders;
    for (int sender = 0; sender < Senders; ++sender) {
        senders.emplace_back([&, sender] {
            for (int i = 0; i < PerSender; ++i)
                PostMessageW(window.Get(), WM_USER, static_cast<WPARAM>(sender), i);
        });
    }
    EXPECT_EQ(RunMessageLoop(), 0);
    for (std::thread& sender : senders)
        sender.join();
    EXPECT_EQ(received, Senders * PerSender);
    EXPECT_EQ(outOfOrder, 0);
}

TEST(PostedMessageTest, ThreadWithoutQueueRefusesThreadMessages)
{
    std::atomic<DWORD> id{0};
    std::thread plain([&] { id = GetCurrentThreadId(); });
    // The join comes first, so the id belongs to a thread that has ended and never made a window.
    plain.join();
    EXPECT_FALSE(PostThreadMessageW(id, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

}
