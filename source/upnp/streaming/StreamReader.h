#pragma once
// The stream reader threads: they run the block reads of every streaming request, each
// thread one job at a time, and run each job's completion on themselves. A caller
// queues a job again only once it ran, so one request's reads never overlap. Queue and
// cancel are safe from any thread. Stop sets the stopping flag, wakes the threads and
// joins them; jobs still queued are dropped, and with them the references they hold.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class StreamReadJob {
public:
    virtual ~StreamReadJob() = default;
    // Runs on the reader thread: the read and its completion.
    virtual void RunRead() = 0;
};

class StreamReader {
public:
    explicit StreamReader(int threads = 1) : threadCount_(threads) {}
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
    int threadCount_;
    std::vector<std::thread> threads_;
};
