#include "Lumaro/library/AppTestHost.h"
#include "Lumaro/library/collections/QueryThread.h"
#include "Lumaro/library/collections/ResultSinkAdapter.h"
#include "platform/window/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using app_test::RecordingProgressSink;
using Calls = std::vector<std::string>;

namespace {

struct QueryWaitTest : ::testing::Test {
    // A waiter on the recording host, and an adapter in front of it as a request has.
    void MakeWaiter(ICancelToken* secondCancel = nullptr)
    {
        ASSERT_EQ(S_OK, QueryThread::Create(host.Get(), secondCancel, waiter.ReleaseAndGetAddressOf()));
        ASSERT_EQ(S_OK, ResultSinkAdapter::Create(waiter.Get(), context.Get(), adapter.ReleaseAndGetAddressOf()));
    }

    ComPtr<RecordingProgressSink> host = MakeComObject<RecordingProgressSink>();
    ComPtr<RecordingProgressSink> context = MakeComObject<RecordingProgressSink>();
    ComPtr<QueryThread> waiter;
    ComPtr<IQuerySink> adapter;
};

TEST_F(QueryWaitTest, OverlappingRequestsBehindOneAdapterMakeOneQueryAtTheHost)
{
    ComPtr<IQuerySink> sink;
    ASSERT_EQ(S_OK, ResultSinkAdapter::Create(host.Get(), context.Get(), sink.GetAddressOf()));
    for (int i = 0; i < 3; ++i)
        sink->Started();
    sink->Update();
    for (int i = 0; i < 3; ++i)
        sink->Finished();
    sink->Finished();
    EXPECT_EQ(host->Calls(), (Calls{"BeginQuery", "QueryUpdate", "EndQuery context"}));

    ComPtr<ICancelToken> token;
    ASSERT_EQ(S_OK, sink->QueryInterface(ICancelToken::Iid, reinterpret_cast<void**>(token.GetAddressOf())));
    BOOL cancelled = TRUE;
    EXPECT_EQ(S_OK, token->IsCancelled(&cancelled));
    EXPECT_FALSE(cancelled);
    host->cancel = true;
    EXPECT_EQ(S_OK, token->IsCancelled(&cancelled));
    EXPECT_TRUE(cancelled);
}

// Requests finish on other threads (the manager's workers) as well as on the waiting one.
TEST_F(QueryWaitTest, TheWaitEndsWhenItsRequestsHaveFinishedOnAnyThread)
{
    MakeWaiter();
    adapter->Started();
    std::thread worker([&] { adapter->Finished(); });
    EXPECT_EQ(S_OK, waiter->RunMessageLoop());
    worker.join();
    EXPECT_EQ(host->Calls(), (Calls{"BeginWait", "EndWait 0x00000000"}));

    // Finished before the loop ran, or never started: the loop still ends.
    for (bool started : {true, false}) {
        MakeWaiter();
        if (started) {
            adapter->Started();
            adapter->Finished();
        }
        EXPECT_EQ(S_OK, waiter->RunMessageLoop());
    }
}

// Another thread sends the waiting thread a message whose handler pumps the thread's
// messages while the request finishes: the wake-up must not be lost to that pump. Only a
// wait still running after 10 s gets a quit, which stands for the next unrelated message.
TEST_F(QueryWaitTest, TheWaitEndsAfterASentMessagesHandlerPumpedThroughItsRequestsEnd)
{
    MakeWaiter();
    TestWindow page([&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_APP)
            return std::nullopt;
        std::thread([&] { adapter->Finished(); }).join();
        MSG taken;
        while (PeekMessageW(&taken, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&taken);
        return 0;
    });
    adapter->Started();
    SentMessageWatch watch(page.Get(), WM_APP);
    const HRESULT result = waiter->RunMessageLoop();
    const bool quitPosted = watch.End();
    EXPECT_EQ(S_OK, result);
    EXPECT_FALSE(quitPosted) << "the wait slept on after its request had finished";
    // The quit the loop took is posted again for the enclosing loop: take it here.
    if (quitPosted)
        RunMessageLoop();
}

TEST_F(QueryWaitTest, ACancelledWaitHandsLaterEndsToTheHostAndThenReportsQueries)
{
    MakeWaiter();
    adapter->Started();
    host->cancel = true;
    EXPECT_EQ(E_ABORT, waiter->RunMessageLoop());
    host->cancel = false;
    adapter->Finished();
    adapter->Started();
    adapter->Finished();
    EXPECT_EQ(host->Calls(), (Calls{"BeginWait", "EndWait 0x00000000", "BeginQuery", "EndQuery context"}));
}

struct CancelSource : ComObject<ICancelToken> {
    HRESULT IsCancelled(BOOL* cancelled) override
    {
        *cancelled = TRUE;
        return S_OK;
    }
};

TEST_F(QueryWaitTest, ASecondCancelSourceIsAskedInsteadOfTheHost)
{
    MakeWaiter(MakeComObject<CancelSource>().Get());
    adapter->Started();
    EXPECT_EQ(E_ABORT, waiter->RunMessageLoop());
    EXPECT_EQ(0, host->cancelQuestions);
    adapter->Finished();
}

// A timer of the page runs while a script waits; inside it a second synchronous call
// waits for its own request, and a quit taken there ends both waits and the page's loop.
TEST_F(QueryWaitTest, TimersRunDuringTheWaitAndAQuitEndsNestedWaitsAndTheOuterLoop)
{
    MakeWaiter();
    HRESULT inner = S_FALSE;
    int ticks = 0;
    TestWindow page([&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message != WM_TIMER)
            return std::nullopt;
        if (++ticks == 1) {
            KillTimer(window, 1);
            ComPtr<QueryThread> second;
            QueryThread::Create(host.Get(), nullptr, second.GetAddressOf());
            second->Started();
            PostQuitMessage(7);
            inner = second->RunMessageLoop();
            second->Finished();
        }
        return 0;
    });
    adapter->Started();
    SetTimer(page.Get(), 1, 10, nullptr);
    EXPECT_EQ(E_ABORT, waiter->RunMessageLoop());
    EXPECT_EQ(E_ABORT, inner);
    EXPECT_EQ(1, ticks);
    EXPECT_EQ(7, RunMessageLoop());
    adapter->Finished();
}

}
