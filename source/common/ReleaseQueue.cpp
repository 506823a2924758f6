#include "common/ReleaseQueue.h"

#include "platform/kernel/Immortal.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"

#include <cstdlib>

namespace {

// Never destroyed, so the atexit stop finds it whatever statics went before.
Immortal<ReleaseQueue>& Queue()
{
    static Immortal<ReleaseQueue> queue;
    return queue;
}

void StopAtExit()
{
    Queue()->Stop();
}

}

ReleaseQueue& ReleaseQueue::Instance()
{
    static const bool registered = [] {
        std::atexit(StopAtExit);
        return true;
    }();
    (void)registered;
    return *Queue();
}

ReleaseQueue::ReleaseQueue() : wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    thread_.Reset(CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr));
    if (thread_)
        SetThreadPriority(thread_.Get(), THREAD_PRIORITY_IDLE);
}

void ReleaseQueue::Push(std::unique_ptr<Releasable> object)
{
    if (!object)
        return;
    {
        CriticalSectionLock hold(lock_);
        if (!stopped_ && thread_) {
            queue_.push_back(std::move(object));
            SetEvent(wake_.Get());
            return;
        }
    }
    object.reset();
}

void ReleaseQueue::Stop()
{
    {
        CriticalSectionLock hold(lock_);
        if (stopping_)
            return;
        stopping_ = true;
    }
    SetEvent(wake_.Get());
    if (thread_) {
        // The caller now waits for the thread: at idle priority it gets no time while
        // other work keeps the processors busy, and the wait (at exit, say) would last
        // as long as that work.
        SetThreadPriority(thread_.Get(), THREAD_PRIORITY_NORMAL);
        WaitForSingleObject(thread_.Get(), INFINITE);
    }
    Drain();
    CriticalSectionLock hold(lock_);
    stopped_ = true;
    thread_.Reset();
}

DWORD ReleaseQueue::ThreadMain(void* parameter)
{
    auto& queue = *static_cast<ReleaseQueue*>(parameter);
    for (;;) {
        if (WaitForSingleObject(queue.wake_.Get(), INFINITE) != WAIT_OBJECT_0)
            return 1;
        queue.Drain();
        bool stopping = false;
        {
            CriticalSectionLock hold(queue.lock_);
            stopping = queue.stopping_;
        }
        if (stopping) {
            queue.Drain();
            return 0;
        }
    }
}

void ReleaseQueue::Drain()
{
    for (;;) {
        std::unique_ptr<Releasable> newest;
        {
            CriticalSectionLock hold(lock_);
            if (queue_.empty())
                return;
            newest = std::move(queue_.back());
            queue_.pop_back();
        }
        newest.reset();
    }
}
