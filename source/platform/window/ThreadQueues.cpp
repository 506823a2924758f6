#include "platform/window/ThreadQueues.h"

#include "platform/kernel/Clock.h"
#include "platform/kernel/Immortal.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Thread.h"
#include "platform/window/PublishedWindows.h"
#include "platform/window/ScreenHooks.h"
#include "platform/window/WindowTable.h"

#include <mutex>
#include <unordered_map>

namespace {

struct Queues {
    std::mutex lock;
    std::unordered_map<DWORD, std::shared_ptr<MessageQueue>> byThread;
};

Queues& TheQueues()
{
    static Immortal<Queues> queues;
    return *queues;
}

// Moving the clock may make a timer due in any queue.
void WakeEveryQueue()
{
    Queues& queues = TheQueues();
    std::lock_guard guard(queues.lock);
    for (const auto& [thread, queue] : queues.byThread)
        queue->Wake();
}

// Lives in each thread that has a queue; its destructor runs as the thread ends.
class ThreadQueue {
public:
    ThreadQueue() = default;
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;
    ~ThreadQueue() { End(); }

    // The thread's windows go without messages (their thread can no longer take
    // any), then its queue closes; later calls find none.
    void End()
    {
        if (ended_)
            return;
        if (queue_) {
            UnpublishWindowsOfThread(queue_->ThreadId());
            for (const std::shared_ptr<WindowRecord>& window : WindowsOfThread(queue_->ThreadId()))
                ReleaseScreenParts(*window);
            RemoveWindowsOfThread(queue_->ThreadId());
            queue_->Close();
            Queues& queues = TheQueues();
            std::lock_guard guard(queues.lock);
            queues.byThread.erase(queue_->ThreadId());
        }
        ended_ = true;
        queue_.reset();
    }

    std::shared_ptr<MessageQueue> Get()
    {
        if (ended_) {
            SetLastError(ERROR_INVALID_THREAD_ID);
            return nullptr;
        }
        if (!queue_) {
            static const ClockWakerToken waker = AddClockWaker(WakeEveryQueue);
            static_cast<void>(waker);
            queue_ = MessageQueue::Create(GetCurrentThreadId());
            if (!queue_)
                return nullptr;
            Queues& queues = TheQueues();
            std::lock_guard guard(queues.lock);
            queues.byThread[queue_->ThreadId()] = queue_;
        }
        return queue_;
    }

private:
    std::shared_ptr<MessageQueue> queue_;
    bool ended_ = false;
};

thread_local ThreadQueue threadQueue;

void GiveStartingThreadItsQueue()
{
    threadQueue.Get();
}

// Before the thread's handle is signalled, so that whoever waits for the thread
// finds its windows gone.
void EndThreadQueue()
{
    threadQueue.End();
}

[[maybe_unused]] const bool threadHooksInstalled = AddThreadHooks(GiveStartingThreadItsQueue, EndThreadQueue);
}

std::shared_ptr<MessageQueue> CurrentQueue()
{
    return threadQueue.Get();
}

std::shared_ptr<MessageQueue> FindQueue(DWORD threadId)
{
    Queues& queues = TheQueues();
    std::lock_guard guard(queues.lock);
    const auto found = queues.byThread.find(threadId);
    if (found == queues.byThread.end()) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return nullptr;
    }
    return found->second;
}
