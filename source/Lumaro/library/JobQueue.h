#pragma once
// A background work queue with one worker thread at the lowest priority (nice 19).
// Jobs run one at a time in the order they were added; each is handed to the owner
// without the queue lock held (the owner gets the lock for its own short regions:
// a job that produces a result checks its `cancelled` flag under that lock before it
// publishes, so a job cancelled while it ran leaves no trace).
//
// A Job has a `std::atomic<bool> cancelled`, written by the queue under its lock:
// Clear and CancelWhere drop the pending jobs they select and set that flag on the
// running one when it is selected. Stop ends the worker after the job it is running
// and waits for it while delivering the messages other threads send to the caller,
// so a job that sends to the stopping thread cannot hold the stop; pending jobs wait
// for a Clear, or for a new Start to run them. The destructor stops the worker.
// Allocator is the pending list's, a seam for a list that cannot grow.
#include "platform/com/HResult.h"
#include "platform/kernel/Thread.h"
#include "platform/window/WorkerThread.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

template <class Job>
struct JobQueueOwner {
    virtual ~JobQueueOwner() = default;
    virtual HRESULT RunJob(Job& job, std::mutex& queueLock) = 0;
};

template <class Job, class Allocator = std::allocator<std::unique_ptr<Job>>>
class JobQueue {
public:
    using Owner = JobQueueOwner<Job>;

    explicit JobQueue(Owner& owner) : owner_(owner) {}
    ~JobQueue() { Stop(); }
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Starts the worker, or does nothing while one runs; a worker told to stop is
    // waited for first. E_FAIL when the thread cannot be made.
    HRESULT Start()
    {
        if (worker_.ThreadHandle() != nullptr) {
            if (!IsStopping())
                return S_OK;
            worker_.StopAndWait();
        }
        {
            std::lock_guard hold(lock_);
            stopping_ = false;
        }
        return worker_.Start(WorkerMain, this);
    }

    bool IsRunning() const { return worker_.ThreadHandle() != nullptr; }

    // True while a job runs or waits.
    bool HasWork() const
    {
        std::lock_guard hold(lock_);
        return current_ || !pending_.empty();
    }

    // The number of jobs waiting (the running one not counted).
    std::size_t WaitingCount() const
    {
        std::lock_guard hold(lock_);
        return pending_.size();
    }

    // Appends the job and wakes the worker; E_OUTOFMEMORY (nothing queued, nobody
    // woken) when the queue cannot grow.
    HRESULT Add(std::unique_ptr<Job> job)
    {
        if (!job)
            return E_OUTOFMEMORY;
        {
            std::lock_guard hold(lock_);
            try {
                pending_.push_back(std::move(job));
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
        }
        wake_.notify_one();
        return S_OK;
    }

    // Drops every pending job and cancels the running one; true when a job was
    // pending or running. Does not wait for the running one.
    bool Clear()
    {
        return CancelWhere([](const Job&) { return true; });
    }

    // Drops the pending jobs for which selects(job) is true and cancels the running
    // one when it is selected; true when any job was selected.
    template <class Select>
    bool CancelWhere(Select selects)
    {
        std::lock_guard hold(lock_);
        bool selected = std::erase_if(pending_, [&](const std::unique_ptr<Job>& job) { return selects(*job); }) > 0;
        if (current_ && selects(*current_)) {
            current_->cancelled = true;
            selected = true;
        }
        return selected;
    }

    // Calls read(running job or null) under the queue lock and gives its result.
    template <class Read>
    auto ReadRunning(Read read) const
    {
        std::lock_guard hold(lock_);
        return read(static_cast<const Job*>(current_));
    }

    // Tells the worker to end after its current job, without waiting for it.
    void RequestStop()
    {
        {
            std::lock_guard hold(lock_);
            stopping_ = true;
        }
        wake_.notify_one();
    }

    // Tells the worker to end and waits for it, delivering sent messages meanwhile.
    void Stop()
    {
        RequestStop();
        worker_.StopAndWait();
    }

private:
    bool IsStopping() const
    {
        std::lock_guard hold(lock_);
        return stopping_;
    }

    static DWORD WorkerMain(void* queue)
    {
        static_cast<JobQueue*>(queue)->Work();
        return 0;
    }

    void Work()
    {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
        std::unique_lock hold(lock_);
        for (;;) {
            wake_.wait(hold, [this] { return stopping_ || !pending_.empty(); });
            if (stopping_)
                return;
            std::unique_ptr<Job> job = std::move(pending_.front());
            pending_.pop_front();
            current_ = job.get();
            hold.unlock();
            owner_.RunJob(*job, lock_);
            hold.lock();
            current_ = nullptr;
        }
    }

    Owner& owner_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::deque<std::unique_ptr<Job>, Allocator> pending_;
    Job* current_ = nullptr;
    WorkerThread worker_;
};
