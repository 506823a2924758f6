#pragma once
// A background work queue with one worker thread at the lowest priority (nice 19).
// Jobs run one at a time in the order they were added; each is handed to the owner
// without the queue lock held (the owner gets the lock for its own short regions).
//
// A Job has a `std::atomic<bool> cancelled`: Cancel drops the pending jobs it selects
// and sets that flag on the running one when it is selected, so the running work can
// end early. Stop ends the worker after the job it is running; pending jobs are then
// never run. The destructor stops the worker.
#include "platform/com/HResult.h"
#include "platform/kernel/Thread.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

template <class Job>
class JobQueue {
public:
    struct Owner {
        virtual ~Owner() = default;
        virtual HRESULT RunJob(Job& job, std::mutex& queueLock) = 0;
    };

    explicit JobQueue(Owner& owner) : owner_(owner) {}
    ~JobQueue() { Stop(); }
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Starts the worker; E_FAIL when the thread cannot be made.
    HRESULT Start()
    {
        try {
            worker_ = std::thread([this] { Work(); });
        } catch (const std::exception&) {
            return E_FAIL;
        }
        return S_OK;
    }

    bool IsRunning() const { return worker_.joinable(); }

    // True while a job runs or waits.
    bool HasWork() const
    {
        std::lock_guard hold(lock_);
        return current_ || !pending_.empty();
    }

    // Appends the job and wakes the worker; E_OUTOFMEMORY (nothing queued) when the
    // queue cannot grow.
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

    // Drops every pending job and cancels the running one.
    void Cancel()
    {
        CancelWhere([](const Job&) { return true; });
    }

    // Drops the pending jobs for which selects(job) is true and cancels the running
    // one when it is selected.
    template <class Select>
    void CancelWhere(Select selects)
    {
        std::lock_guard hold(lock_);
        std::erase_if(pending_, [&](const std::unique_ptr<Job>& job) { return selects(*job); });
        if (current_ && selects(*current_))
            current_->cancelled = true;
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

    // Tells the worker to end and waits for it.
    void Stop()
    {
        RequestStop();
        if (worker_.joinable())
            worker_.join();
    }

private:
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
    std::deque<std::unique_ptr<Job>> pending_;
    Job* current_ = nullptr;
    std::thread worker_;
};
