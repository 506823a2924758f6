/*
 * Runs queued tasks one by one on a thread of its own, with the queue and the ending flag guarded
 * by one lock.
 */
#include "platform/d3d/GlThread.h"

// The thread is the last member, so the lock and the queue exist before Run uses them.
GlThread::GlThread() : thread_([this] { Run(); })
{}

GlThread::~GlThread()
{
    {
        const std::lock_guard<std::mutex> guard(lock_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void GlThread::Post(std::function<void()> task)
{
    {
        const std::lock_guard<std::mutex> guard(lock_);
        tasks_.push_back(std::move(task));
    }
    changed_.notify_all();
}

// Must not be called from a task on this thread, which would wait for itself.
void GlThread::Call(const std::function<void()>& task)
{
    std::mutex doneLock;
    std::condition_variable doneChanged;
    bool done = false;
    Post([&] {
        task();
        const std::lock_guard<std::mutex> guard(doneLock);
        done = true;
        // Notified under the lock, so the caller cannot return and destroy these locals meanwhile.
        doneChanged.notify_all();
    });
    std::unique_lock<std::mutex> guard(doneLock);
    doneChanged.wait(guard, [&] { return done; });
}

void GlThread::Run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> guard(lock_);
            changed_.wait(guard, [this] { return ending_ || !tasks_.empty(); });
            // Woken with no tasks means ending, so queued work is finished first.
            if (tasks_.empty())
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs without the lock, so a task may itself Post.
        task();
    }
}
