#pragma once
// The stream reader thread: one thread that runs the block reads of every streaming
// request, one job at a time, and runs each job's completion on itself. Queue and
// cancel are safe from any thread. Stop sets the stopping flag, wakes the thread and
// joins it; jobs still queued are dropped, and with them the references they hold.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class StreamReadJob {
public:
    virtual ~StreamReadJob() = default;
    // Runs on the reader thread: the read and its completion.
    virtual void RunRead() = 0;
};

class StreamReader {
public:
    StreamReader() = default;
    ~StreamReader();
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    void Start();
    void Stop();
    // False (and the job dropped) when the reader is not running.
    bool Queue(std::shared_ptr<StreamReadJob> job);
    bool IsStopping() const;

private:
    void Loop();

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<StreamReadJob>> jobs_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};
