#pragma once
// A robust, recursive, process-shared pthread mutex in a shared segment.
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/SharedSegment.h"

#include "platform/com/HResult.h"

#include <atomic>
#include <memory>

#include <pthread.h>

class MutexObject : public KernelObject {
public:
    // Makes the mutex in fresh data; owned: the calling thread takes it at once.
    static void Initialise(void* data, bool owned);

    explicit MutexObject(std::shared_ptr<SharedSegment> segment);
    ~MutexObject() override;

    DWORD Wait(const Deadline& deadline) override;
    // False with ERROR_NOT_OWNER when the calling thread does not own it.
    bool Release();
    // Records the ownership the creating thread took in Initialise.
    void NoteAcquired();

private:
    std::shared_ptr<SharedSegment> segment_;
    pthread_mutex_t* mutex_;
    // The thread of this process that owns the mutex (0: none) and how often
    // it took it; only the owner changes the depth.
    std::atomic<DWORD> owner_{0};
    unsigned long depth_ = 0;
};
