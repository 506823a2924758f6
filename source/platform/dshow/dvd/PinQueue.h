#pragma once
// A thread of its own for each of the navigator's output pins: the reader queues units
// and goes on, and the pin's thread delivers them. A renderer holds the first sample
// it gets while the graph pauses, so one thread delivering every stream would wait on
// the audio renderer while the video renderer still waits for its first picture.
//
// The queue holds up to a number of units; Push waits for room. Flushing drops what is
// queued, makes Push refuse, and, once the delivery under way has returned, lets the
// caller end the flush downstream before units flow again.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dshow/core/Types.h"

namespace dvd {

struct QueuedUnit {
    // Empty for the end of the stream.
    std::vector<std::uint8_t> bytes;
    REFERENCE_TIME start = 0;
    bool timed = false;
    // Where on the disc a picture comes from: title, chapter and 90 kHz ticks into the
    // title; titleTime -1 when not from a title.
    std::int32_t title = 0;
    std::int32_t chapter = 0;
    std::int64_t titleTime = -1;
};

class PinQueue {
public:
    using Sink = std::function<void(const QueuedUnit& unit)>;

    PinQueue(size_t capacity, Sink sink);
    ~PinQueue();
    PinQueue(const PinQueue&) = delete;
    PinQueue& operator=(const PinQueue&) = delete;

    void Start();
    // Drops what is queued and ends the thread.
    void Stop();
    // false when the queue flushes or stops: the unit was dropped.
    bool Push(QueuedUnit unit);

    // Drops what is queued; Push refuses until EndFlush.
    void BeginFlush();
    // Waits until the delivery under way has returned, calls `downstream` (which ends
    // the flush downstream), then lets units flow again.
    void EndFlush(const std::function<void()>& downstream);

private:
    void Run();

    const size_t capacity_;
    const Sink sink_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<QueuedUnit> units_;
    bool flushing_ = false;
    bool stopping_ = true;
    // Held while a unit is delivered.
    std::mutex delivering_;
    std::thread thread_;
};

} // namespace dvd
