#pragma once
// Runs work on the thread that owns an object. Each thread that owns objects reached
// from other processes, or that calls into other processes, has one invoker: a hidden
// message-only window whose message runs the tasks queued for the thread, so that they
// run in the thread's message loop (or any modal loop it enters). While the thread waits
// for the answer of a call into another process it runs its tasks itself, so a call back
// into it (an event fired while the call runs) does not deadlock.
#include "platform/window/WindowTypes.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class ThreadInvoker {
public:
    // The calling thread's invoker, made on first use; null when its window cannot be made.
    static std::shared_ptr<ThreadInvoker> Current();

    explicit ThreadInvoker(HWND window) : window_(window) {}
    ~ThreadInvoker();
    ThreadInvoker(const ThreadInvoker&) = delete;
    ThreadInvoker& operator=(const ThreadInvoker&) = delete;

    // Any thread: queues the task for the owning thread. False when that thread has
    // ended; a task that never runs is destroyed unrun.
    bool Post(std::function<void()> task);
    // The owning thread: runs queued tasks (those posted meanwhile too) until `done`
    // answers true; `done` is asked again after each Wake.
    void RunUntil(const std::function<bool()>& done);
    // Any thread: makes RunUntil look at `done` again.
    void Wake();
    // Whether the calling thread owns the invoker.
    bool IsCurrent() const;

private:
    friend struct ThreadInvokerWindow;

    void RunPending();
    // Runs the first queued call with the lock let go meanwhile.
    void RunFirst(std::unique_lock<std::mutex>& guard);
    // The owning thread ends: queued tasks are dropped and nothing more is taken.
    void Abandon();

    const HWND window_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    bool messagePosted_ = false;
    bool abandoned_ = false;
};
