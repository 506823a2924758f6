/*
 * Runs a bounded queue between the threads that push units and the one thread that hands them to
 * the sink. lock_ guards the units and the two flags, changed_ wakes whoever waits on them, and
 * delivering_ is held across a delivery and taken before lock_ where both are needed. Stopping or
 * flushing empties the queue and wakes a blocked Push.
 */
#include "platform/dshow/dvd/PinQueue.h"

namespace dvd {

PinQueue::PinQueue(size_t capacity, Sink sink) : capacity_(capacity), sink_(std::move(sink))
{}

PinQueue::~PinQueue()
{
    Stop();
}

void PinQueue::Start()
{
    // A running std::thread must be joined before another is assigned to it, or the program
    // terminates.
    Stop();
    {
        std::lock_guard lock(lock_);
        stopping_ = false;
        flushing_ = false;
    }
    thread_ = std::thread([this] { Run(); });
}

void PinQueue::Stop()
{
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
        units_.clear();
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool PinQueue::Push(QueuedUnit unit)
{
    std::unique_lock lock(lock_);
    changed_.wait(lock, [this] { return stopping_ || flushing_ || units_.size() < capacity_; });
    if (stopping_ || flushing_)
        return false;
    units_.push_back(std::move(unit));
    changed_.notify_all();
    return true;
}

void PinQueue::BeginFlush()
{
    {
        std::lock_guard lock(lock_);
        flushing_ = true;
        units_.clear();
    }
    changed_.notify_all();
}

void PinQueue::EndFlush(const std::function<void()>& downstream)
{
    // The sink must not call this: its thread already holds delivering_.
    std::lock_guard delivery(delivering_);
    downstream();
    {
        std::lock_guard lock(lock_);
        units_.clear();
        flushing_ = false;
    }
    changed_.notify_all();
}

void PinQueue::Run()
{
    for (;;) {
        {
            std::unique_lock lock(lock_);
            changed_.wait(lock, [this] { return stopping_ || (!flushing_ && !units_.empty()); });
            if (stopping_)
                return;
        }
        std::lock_guard delivery(delivering_);
        QueuedUnit unit;
        {
            // Checked again, as a stop or a flush may have emptied the queue between the wait and
            // taking delivering_.
            std::lock_guard lock(lock_);
            if (stopping_)
                return;
            if (flushing_ || units_.empty())
                continue;
            unit = std::move(units_.front());
            units_.pop_front();
        }
        changed_.notify_all();
        sink_(unit);
    }
}

} // namespace dvd
