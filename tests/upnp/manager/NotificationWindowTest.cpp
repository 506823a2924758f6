// The requests' progress windows and the deferred release queue.
#include "common/ReleaseQueue.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "support/ChildProcess.h"
#include "upnp/manager/ManagerTestHelpers.h"
#include "upnp/manager/ProgressWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

using namespace manager_test;

namespace {

class RecordingWindowSink final : public IProgressWindowSink {
public:
    void OnMessage(UINT index, WPARAM wParam, LPARAM lParam) override
    {
        calls.push_back(L"message " + std::to_wstring(index) + L" " + std::to_wstring(wParam) + L" "
                        + std::to_wstring(lParam));
        threads.push_back(std::this_thread::get_id());
    }
    void OnTimer(UINT_PTR timerId) override { calls.push_back(L"timer " + std::to_wstring(timerId)); }

    std::vector<std::wstring> calls;
    std::vector<std::thread::id> threads;
};

// Notes its name and scheduling policy when destroyed; may run a step first.
class Marked final : public Releasable {
public:
    Marked(std::string name, std::function<void()> step = {}) : name_(std::move(name)), step_(std::move(step)) {}
    ~Marked() override
    {
        if (step_)
            step_();
        std::lock_guard hold(Lock());
        Order().push_back(name_);
        Policies().push_back(sched_getscheduler(0));
    }
    // Never destroyed: the queue still destroys objects while the process exits, after
    // statics made later than its stop was registered are gone.
    static std::mutex& Lock()
    {
        static auto* lock = new std::mutex;
        return *lock;
    }
    static std::vector<std::string>& Order()
    {
        static auto* order = new std::vector<std::string>;
        return *order;
    }
    static std::vector<int>& Policies()
    {
        static auto* policies = new std::vector<int>;
        return *policies;
    }
    static std::size_t Count()
    {
        std::lock_guard hold(Lock());
        return Order().size();
    }

private:
    std::string name_;
    std::function<void()> step_;
};

// Holds the queue's thread inside its destructor until opened.
// Holds the queue's thread in its destruction until `open` is set; sets `entered` first.
std::unique_ptr<Releasable> Gate(HANDLE entered, HANDLE open)
{
    return std::make_unique<Marked>("gate", [entered, open] {
        SetEvent(entered);
        WaitForSingleObject(open, INFINITE);
    });
}

}

TEST(NotificationWindowTest, MessagesReachTheSinkOnTheWindowsThreadAndTheDestroyMessageEndsIt)
{
    ProgressWindow::RegisterClass();
    SetLastError(0);
    EXPECT_EQ(0, ProgressWindow::RegisterClass());
    EXPECT_EQ(ERROR_CLASS_ALREADY_EXISTS, GetLastError());

    RecordingWindowSink sink;
    HWND window = nullptr;
    ASSERT_EQ(S_OK, ProgressWindow::Create(&sink, &window));
    std::thread([window] {
        for (UINT index = 0; index <= 5; ++index)
            PostMessageW(window, WM_USER + index, index * 10, -static_cast<LPARAM>(index));
    }).join();
    ASSERT_TRUE(PumpUntil([&] { return sink.calls.size() == 6; }));
    EXPECT_EQ(L"message 0 0 0", sink.calls[0]);
    EXPECT_EQ(L"message 5 50 -5", sink.calls[5]);
    for (const auto thread : sink.threads)
        EXPECT_EQ(std::this_thread::get_id(), thread);

    EXPECT_EQ(1, SendMessageW(window, WM_TIMER, 7, 0));
    EXPECT_EQ(L"timer 7", sink.calls.back());
    // Past the sink's range: default processing, the window stays.
    EXPECT_EQ(0, SendMessageW(window, WM_USER + 7, 1, 2));
    EXPECT_EQ(7u, sink.calls.size());
    EXPECT_TRUE(IsWindow(window));

    EXPECT_EQ(0, SendMessageW(window, ProgressWindow::DestroyMessage, 0, 0));
    EXPECT_FALSE(IsWindow(window));
}

TEST(NotificationWindowTest, TheQueueDestroysNewestFirstOnAnIdleThreadAndTakesPushesFromADestructor)
{
    ReleaseQueue& queue = ReleaseQueue::Instance();
    UniqueHandle entered(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    UniqueHandle open(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    queue.Push(Gate(entered.Get(), open.Get()));
    // The thread is held in the gate, so the next four are queued together.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(entered.Get(), 30000));
    queue.Push(std::make_unique<Marked>("A"));
    // Destroyed while the thread drains: what it pushes goes in the same pass, before A.
    queue.Push(std::make_unique<Marked>("pusher", [&queue] { queue.Push(std::make_unique<Marked>("pushed")); }));
    queue.Push(std::make_unique<Marked>("B"));
    queue.Push(std::make_unique<Marked>("C"));
    SetEvent(open.Get());
    ASSERT_TRUE(PumpUntil([] { return Marked::Count() == 6; }));

    std::lock_guard hold(Marked::Lock());
    EXPECT_EQ((std::vector<std::string>{"gate", "C", "B", "pusher", "pushed", "A"}), Marked::Order());
    for (const int policy : Marked::Policies())
        EXPECT_EQ(SCHED_IDLE, policy);
}

namespace {

std::atomic<bool> exiting{false};
int markPipe = -1;

}

TEST(NotificationWindowTest, ObjectsStillQueuedAtExitAreDestroyed)
{
    int pipeEnds[2];
    ASSERT_EQ(0, pipe(pipeEnds));
    const pid_t child = StartChild([&] {
        close(pipeEnds[0]);
        markPipe = pipeEnds[1];
        ReleaseQueue& queue = ReleaseQueue::Instance();
        // Runs before the queue's stop, which was registered first.
        std::atexit([] { exiting = true; });
        queue.Push(std::make_unique<Marked>("mark", [] { (void)!write(markPipe, "m", 1); }));
        queue.Push(std::make_unique<Marked>("gate", [] {
            while (!exiting)
                usleep(1000);
        }));
        std::exit(ChildOk);
        return ChildOk;
    });
    close(pipeEnds[1]);
    char mark = 0;
    EXPECT_EQ(1, read(pipeEnds[0], &mark, 1));
    close(pipeEnds[0]);
    EXPECT_EQ(ChildOk, WaitChild(child));
}
