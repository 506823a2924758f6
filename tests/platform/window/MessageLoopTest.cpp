/*
 * Checks the message queue of a thread: the order of posted, sent and quit messages, and the waits
 * that watch for messages and handles together. Test windows record what reaches their procedure.
 * Where a sent message is needed, a second thread sends it and stays blocked until the test thread
 * looks at its queue, so that look must come before the join.
 */
#include "platform/window/WindowTestHelpers.h"

#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(MessageLoopTest, MessagesPostedBeforeTheQuitComeFirst)
{
    std::vector<UINT> seen;
    TestWindow window([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        // Messages below WM_USER belong to the system and would blur the recorded order.
        if (message < WM_USER)
            return std::nullopt;
        seen.push_back(message);
        return 0;
    });
    PostMessageW(window.Get(), WM_USER + 1, 0, 0);
    // The quit is held back until no posted message is left, so even the message posted after it
    // is seen before the loop ends with 17.
    PostQuitMessage(17);
    PostMessageW(window.Get(), WM_USER + 2, 0, 0);
    EXPECT_EQ(RunMessageLoop(), 17);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
}

TEST(MessageLoopTest, NestedLoopThatRepostsTheQuitEndsTheOuterLoop)
{
    bool nestedSawQuit = false;
    TestWindow window([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_USER)
            return std::nullopt;
        // A modal loop inside a procedure: it ends at WM_QUIT and posts it again.
        PostQuitMessage(23);
        MSG nested;
        // GetMessageW returns 0 at WM_QUIT and -1 on an error, so comparing with 0 ends the loop
        // in both cases.
        while (GetMessageW(&nested, nullptr, 0, 0) > 0)
            DispatchMessageW(&nested);
        nestedSawQuit = nested.message == WM_QUIT;
        // The nested loop has used up the quit. Posting it again with the same code, 23, lets the
        // outer loop end too.
        PostQuitMessage(static_cast<int>(nested.wParam));
        return 0;
    });
    PostMessageW(window.Get(), WM_USER, 0, 0);
    EXPECT_EQ(RunMessageLoop(), 23);
    EXPECT_TRUE(nestedSawQuit);
}

TEST(MessageLoopTest, ThreadQuitMessageIsAnOrdinaryMessageInItsPlace)
{
    MSG message;
    // The first look gives this thread its queue.
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
    // Posted as a plain message, WM_QUIT keeps its place in the queue: GetMessageW returns 0 for
    // it, yet the message behind it can still be fetched.
    PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 5, 0);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 0, 0);
    EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 0);
    EXPECT_EQ(message.wParam, 5u);
    EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 1);
    EXPECT_EQ(message.message, WM_USER + 1);
}

TEST(MessageLoopTest, PeekWithoutRemovingDeliversSentAndLeavesPosted)
{
    int sentDelivered = 0;
    TestWindow window([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_USER + 1)
            return std::nullopt;
        ++sentDelivered;
        return 0;
    });
    PostMessageW(window.Get(), WM_USER, 0, 0);
    std::thread sender([&] { SendMessageW(window.Get(), WM_USER + 1, 0, 0); });
    // Waits until the sent message is pending, so that the peek below is certain to meet it.
    while (MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_SENDMESSAGE) != WAIT_OBJECT_0) {
    }
    MSG message;
    // Looking at the queue runs the procedure for the sent message, which frees the sender. The
    // posted message is only copied and stays queued.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
    sender.join();
    EXPECT_EQ(sentDelivered, 1);
    EXPECT_EQ(message.message, WM_USER);
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER);
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageLoopTest, MsgWaitAnswersHandlesSentMessagesAndTimeOut)
{
    TestWindow window;
    // The first event resets itself after a wait; the second stays signalled until ResetEvent.
    HANDLE events[2] = {CreateEventW(nullptr, FALSE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 10, QS_SENDMESSAGE), WAIT_TIMEOUT);

    SetEvent(events[1]);
    EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, INFINITE, QS_SENDMESSAGE), WAIT_OBJECT_0 + 1);
    ResetEvent(events[1]);

    PostMessageW(window.Get(), WM_USER, 0, 0);
    // A posted message does not match QS_SENDMESSAGE, so this wait times out. With QS_POSTMESSAGE
    // it answers with the index after the last handle, here 2.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 10, QS_SENDMESSAGE), WAIT_TIMEOUT);
    EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 0, QS_POSTMESSAGE), WAIT_OBJECT_0 + 2);

    std::thread sender([&] { SendMessageW(window.Get(), WM_USER + 1, 0, 0); });
    EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, INFINITE, QS_SENDMESSAGE), WAIT_OBJECT_0 + 2);
    MSG message;
    // Delivers the sent message; without this the sender would not return and the join would hang.
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    sender.join();

    EXPECT_EQ(MsgWaitForMultipleObjects(2, events, TRUE, 0, QS_ALLINPUT), WAIT_FAILED);
    for (HANDLE event : events)
        CloseHandle(event);
}

}
