#include "upnp/streaming/StreamReader.h"

StreamReader::~StreamReader()
{
    Stop();
}

void StreamReader::Start()
{
    std::lock_guard hold(lock_);
    if (running_)
        return;
    running_ = true;
    stopping_ = false;
    for (int i = 0; i < threadCount_; ++i)
        threads_.emplace_back([this] { Loop(); });
}

void StreamReader::Stop()
{
    std::deque<std::shared_ptr<StreamReadJob>> dropped;
    {
        std::lock_guard hold(lock_);
        if (!running_)
            return;
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
    std::lock_guard hold(lock_);
    threads_.clear();
    dropped.swap(jobs_);
    running_ = false;
}

bool StreamReader::Queue(std::shared_ptr<StreamReadJob> job)
{
    {
        std::lock_guard hold(lock_);
        if (!running_ || stopping_)
            return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

bool StreamReader::IsStopping() const
{
    std::lock_guard hold(lock_);
    return stopping_;
}

void StreamReader::Loop()
{
    while (true) {
        std::shared_ptr<StreamReadJob> job;
        {
            std::unique_lock hold(lock_);
            wake_.wait(hold, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job->RunRead();
    }
}
