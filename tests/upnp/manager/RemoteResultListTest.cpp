// The forwarding list between an action and its request, and the queue that hands
// results to the UI thread.
#include "upnp/manager/RemoteResultList.h"
#include "platform/kernel/Wait.h"
#include "platform/window/Messages.h"
#include "upnp/manager/NotificationQueue.h"
#include "upnp/manager/ProgressWindow.h"
#include "upnp/manager/ResultListTestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace manager_test;

namespace {

// Counts what reaches it.
class CountingOwner final : public ComObject<ContentDirectorySinkDefaults> {
public:
    HRESULT OnError(IUnknown*, HRESULT) override { return Note(); }
    HRESULT OnBrowse(IUnknown*, ULONG, ULONG, ULONG) override { return Note(); }
    HRESULT OnSearch(IUnknown*, ULONG, ULONG, ULONG) override { return Note(); }
    HRESULT OnResultObject(IUnknown*, std::unique_ptr<MediaObject>&&) override { return Note(); }

    int calls = 0;

private:
    HRESULT Note()
    {
        ++calls;
        return S_OK;
    }
};

class Window final : public IProgressWindowSink {
public:
    Window() { ProgressWindow::Create(this, &window); }
    ~Window() { ProgressWindow::Destroy(window); }
    void OnMessage(UINT, WPARAM, LPARAM) override { ++wakes; }
    void OnTimer(UINT_PTR) override {}

    HWND window = nullptr;
    int wakes = 0;
};

}

TEST(RemoteResultListTest, ForwardsUntilTheAnswerEndsItThenAnswersCancelled)
{
    ComPtr<CountingOwner> owner = MakeComObject<CountingOwner>();
    ComPtr<RemoteResultList> list;
    ASSERT_EQ(E_POINTER, RemoteResultList::CreateInstance(nullptr));
    ASSERT_EQ(S_OK, RemoteResultList::CreateInstance(list.GetAddressOf()));
    list->Link(owner.Get(), nullptr);
    BOOL cancelled = TRUE;
    list->IsCancelled(&cancelled);
    EXPECT_FALSE(cancelled);

    list->OnResultObject(nullptr, MakeObject({L"1", L"a"}));
    list->OnResultObject(nullptr, MakeObject({L"2", L"b"}));
    list->OnBrowse(nullptr, 2, 2, 1);
    EXPECT_EQ(3, owner->calls);
    list->IsCancelled(&cancelled);
    EXPECT_TRUE(cancelled);

    // A late object is destroyed, not forwarded (ASan tells a leak).
    list->OnResultObject(nullptr, MakeObject({L"3", L"c"}));
    list->OnSearch(nullptr, 1, 1, 1);
    EXPECT_EQ(3, owner->calls);
}

TEST(NotificationQueueTest, ThePosterWakesTheWindowOnceAndTheDrainGivesWayToWaitingMessages)
{
    ProgressWindow::RegisterClass();
    Window window;
    NotificationQueue<int> queue;
    for (int at = 0; at < 5; ++at)
        queue.Post(window.window, at);
    std::vector<int> drained;
    // Another message waits: the drain takes one node and wakes the window again.
    PostMessageW(window.window, WM_USER + 3, 0, 0);
    queue.Drain(window.window, [&](int node) { drained.push_back(node); });
    EXPECT_EQ((std::vector<int>{0}), drained);
    PumpUntil([&] { return window.wakes >= 3; });
    // The post into the empty queue, the waiting message and the drain's own wake.
    EXPECT_EQ(3, window.wakes);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
    queue.Drain(window.window, [&](int node) { drained.push_back(node); });
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), drained);
}

// A message another thread sends while a node is handled may release the queue's owner
// (the last reference to a request): it is delivered after the drain has given way,
// never inside it.
TEST(NotificationQueueTest, AMessageSentDuringTheDrainRunsAfterTheDrainHasGivenWay)
{
    ProgressWindow::RegisterClass();
    class Noting final : public IProgressWindowSink {
    public:
        void OnMessage(UINT index, WPARAM, LPARAM) override
        {
            if (index == 4)
                deliveredDuringDrain = draining ? 1 : 0;
        }
        void OnTimer(UINT_PTR) override {}

        bool draining = false;
        int deliveredDuringDrain = -1;
    } sink;
    HWND window = nullptr;
    ASSERT_EQ(S_OK, ProgressWindow::Create(&sink, &window));
    NotificationQueue<int> queue;
    queue.Post(window, 0);
    queue.Post(window, 1);
    // Nothing posted waits, so only the sent message can make the drain give way.
    MSG wake;
    while (PeekMessageW(&wake, nullptr, 0, 0, PM_REMOVE)) {
    }
    std::thread sender([window] { SendMessageW(window, WM_USER + 4, 0, 0); });
    std::vector<int> drained;
    sink.draining = true;
    queue.Drain(window, [&](int node) {
        drained.push_back(node);
        while (node == 0 && MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_SENDMESSAGE) != WAIT_OBJECT_0)
            std::this_thread::yield();
    });
    sink.draining = false;
    EXPECT_EQ((std::vector<int>{0}), drained);
    EXPECT_TRUE(PumpUntil([&] { return sink.deliveredDuringDrain >= 0; }));
    EXPECT_EQ(0, sink.deliveredDuringDrain);
    sender.join();
    ProgressWindow::Destroy(window);
}
