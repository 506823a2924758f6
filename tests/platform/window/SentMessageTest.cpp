/*
 * Sends messages across threads and checks the answers, including what happens when the receiving
 * thread ends or its window is gone. A window's procedure runs on the thread that owns it, so a
 * send is answered only while that thread takes messages, waits in a send of its own, or pumps
 * through PeekMessageW. Some tests use a LoopThread as receiver; in others the test thread itself
 * must keep pumping or the senders stay blocked.
 */
#include "platform/window/WindowTestHelpers.h"

#include "platform/kernel/LastError.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(SentMessageTest, CrossThreadSendReturnsTheProcedureResult)
{
    LoopThread owner([](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (message != WM_USER)
            return std::nullopt;
        return static_cast<LRESULT>(wParam) * 1000 + lParam;
    });
    // 4 * 1000 + 2 = 4002, a result that would differ if the two parameters were swapped.
    EXPECT_EQ(SendMessageW(owner.Window(), WM_USER, 4, 2), 4002);
}

TEST(SentMessageTest, TwoThreadsSendingToEachOtherBothComplete)
{
    std::atomic<HWND> windowA{nullptr};
    LoopThread b([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_USER)
            return std::nullopt;
        // B, inside its procedure, sends back to A, which is waiting in its own send.
        return SendMessageW(windowA, WM_USER + 1, 0, 0) + 1;
    });
    TestWindow a([](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_USER + 1)
            return std::nullopt;
        return 41;
    });
    // Must be stored before the send below, because B's procedure reads it to find A.
    windowA = a.Get();
    // A answers 41 to the nested send and B adds 1.
    EXPECT_EQ(SendMessageW(b.Window(), WM_USER, 0, 0), 42);
}

TEST(SentMessageTest, PumpingWaitDeliversWhatTheStoppingWorkerSendsThenSeesItsEnd)
{
    int delivered = 0;
    TestWindow window([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_USER)
            return std::nullopt;
        ++delivered;
        return 5;
    });
    // Lives on this stack while the worker uses it, so the test must not leave before the worker
    // has ended.
    struct Context {
        HWND window;
        LRESULT answer;
    } context{window.Get(), 0};
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](void* parameter) -> DWORD {
            auto* context = static_cast<Context*>(parameter);
            context->answer = SendMessageW(context->window, WM_USER, 0, 0);
            return 0;
        },
        &context, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    DWORD woken;
    // With one handle, WAIT_OBJECT_0 means the worker has ended and WAIT_OBJECT_0 + 1 that a sent
    // message is waiting. Waiting on the handle alone would deadlock, as the worker cannot end
    // before its send is answered.
    while ((woken = MsgWaitForMultipleObjects(1, &worker, FALSE, INFINITE, QS_SENDMESSAGE)) == WAIT_OBJECT_0 + 1) {
        MSG message;
        // Sent messages are delivered inside this call; PM_NOREMOVE only concerns posted ones,
        // which stay queued.
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    }
    EXPECT_EQ(woken, WAIT_OBJECT_0);
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(context.answer, 5);
    CloseHandle(worker);
}

TEST(SentMessageTest, SendToAWindowWhoseThreadEndsReturnsZero)
{
    std::atomic<HWND> window{nullptr};
    std::thread owner([&] {
        // A window nobody destroys: it goes with its thread.
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.lpszClassName = L"LumaroLeftWindow";
        RegisterClassW(&windowClass);
        // The store also tells the test thread, which spins on this value, that it may send.
        window = CreateWindowExW(0, L"LumaroLeftWindow", nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        // Ends as soon as a send waits, without delivering it.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_SENDMESSAGE);
    });
    while (window.load() == nullptr)
        std::this_thread::yield();
    // The owner is woken by this send and ends without pumping, so the send must be released with
    // 0 rather than wait for good.
    EXPECT_EQ(SendMessageW(window, WM_USER, 0, 0), 0);
    owner.join();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(SendMessageW(window, WM_USER, 0, 0), 0);
}

TEST(SentMessageTest, SendToADestroyedWindowReturnsZero)
{
    HWND gone;
    {
        // Answers 1 to everything, WM_NCCREATE included, so the creation succeeds and a send that
        // still reached the handler would give 1, not 0.
        TestWindow window([](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return 1; });
        gone = window.Get();
    }
    EXPECT_EQ(SendMessageW(gone, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageW(gone, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(SentMessageTest, ASenderWhoseAnswerHasComeReturnsWhileOthersKeepSendingToIt)
{
    // Two threads keep sending to this one, each again as soon as its last send was
    // served, so one of them always waits; the send of this thread is answered after
    // 50 ms and must return then, not once the others stop.
    std::atomic<bool> stop{false};
    std::atomic<int> served{0};
    TestWindow here([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_USER + 1)
            return std::nullopt;
        ++served;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    });
    LoopThread answerer([](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_USER)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return 7;
    });
    const HWND target = here.Get();
    // Bounds the flood. A send that returned only after the flood would take about 10 seconds and
    // miss the 5 second limit below.
    const auto floodEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::atomic<int> floodsLeft{2};
    const auto flood = [&] {
        while (!stop && std::chrono::steady_clock::now() < floodEnd)
            SendMessageW(target, WM_USER + 1, 0, 0);
        --floodsLeft;
    };
    std::thread first(flood);
    std::thread second(flood);
    MSG message;
    // Serves the flood from here until it is under way, so the timed send starts with others
    // already coming in.
    while (served < 2)
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);

    const auto asked = std::chrono::steady_clock::now();
    const LRESULT answer = SendMessageW(answerer.Window(), WM_USER, 0, 0);
    const auto waited = std::chrono::steady_clock::now() - asked;
    stop = true;
    // The flooding threads may still be blocked in a send to this window, so it keeps pumping
    // until both have left their loops; joining at once could deadlock.
    while (floodsLeft > 0)
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    first.join();
    second.join();
    EXPECT_EQ(answer, 7);
    EXPECT_LT(waited, std::chrono::seconds(5));
}

}
