#pragma once
// One thread that runs tasks in the order they are given, for an OpenGL context
// that must stay current on a single thread. Post queues a task; Call queues one
// and waits for it (and so for every task before it).
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class GlThread {
public:
    GlThread();
    // Runs what is queued, then ends the thread.
    ~GlThread();
    GlThread(const GlThread&) = delete;
    GlThread& operator=(const GlThread&) = delete;

    void Post(std::function<void()> task);
    void Call(const std::function<void()>& task);
    // Whether the caller is this thread.
    bool IsCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void Run();

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    bool ending_ = false;
    std::thread thread_;
};
