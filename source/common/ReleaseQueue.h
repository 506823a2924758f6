#pragma once
// The process's deferred release: objects whose destruction may take long (a request's
// result records) are handed over here and destroyed on one idle-priority thread
// (SCHED_IDLE), newest first, one at a time and never under the queue's lock, so a
// destructor may push further objects, which go in the same pass. The queue is made
// on first use; its stop is registered with atexit then, so at exit whatever is
// still queued is destroyed before the thread ends.
#include "platform/com/HResult.h"
#include "platform/kernel/CriticalSection.h"
#include "platform/kernel/Handle.h"

#include <memory>
#include <vector>

// What the queue destroys.
class Releasable {
public:
    virtual ~Releasable() = default;
};

// A request's result records, destroyed with the holder.
template <class Record>
class ReleasableArray final : public Releasable {
public:
    // The record at position; null outside the array.
    const Record* At(LONG position) const
    {
        if (position < 0 || static_cast<std::size_t>(position) >= records.size())
            return nullptr;
        return records[static_cast<std::size_t>(position)].get();
    }

    std::vector<std::unique_ptr<Record>> records;
};

class ReleaseQueue {
public:
    // The process's queue, its thread started.
    static ReleaseQueue& Instance();

    // Takes the object; the thread destroys it soon. A null object is ignored.
    void Push(std::unique_ptr<Releasable> object);
    // Drains, ends the thread and waits for it, the thread raised to normal priority for
    // that; later pushes are destroyed at once, on the caller's thread. Runs once; at
    // exit through atexit.
    void Stop();

    ReleaseQueue();
    ReleaseQueue(const ReleaseQueue&) = delete;
    ReleaseQueue& operator=(const ReleaseQueue&) = delete;

private:
    static DWORD ThreadMain(void* parameter);
    void Drain();

    CriticalSection lock_;
    UniqueHandle wake_;
    UniqueHandle thread_;
    std::vector<std::unique_ptr<Releasable>> queue_;
    bool stopping_ = false;
    bool stopped_ = false;
};
