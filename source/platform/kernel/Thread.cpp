#include "platform/kernel/Thread.h"

#include "platform/com/UniqueFd.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/LocalEvent.h"

#include <cerrno>
#include <future>
#include <memory>

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Readable once the thread has ended.
class ThreadObject : public KernelObject {
public:
    explicit ThreadObject(UniqueFd ended) : ended_(std::move(ended)) {}
    int WaitDescriptor() const override { return ended_.Get(); }
    void MarkEnded() { SignalDescriptor(ended_.Get()); }

private:
    UniqueFd ended_;
};

struct ThreadStart {
    std::shared_ptr<ThreadObject> thread;
    LPTHREAD_START_ROUTINE start;
    void* parameter;
    std::promise<DWORD> id;
};

void* RunThread(void* argument)
{
    const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
    start->id.set_value(GetCurrentThreadId());
    start->start(start->parameter);
    start->thread->MarkEnded();
    return nullptr;
}

class ThreadAttributes {
public:
    ThreadAttributes() { pthread_attr_init(&attributes_); }
    ~ThreadAttributes() { pthread_attr_destroy(&attributes_); }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;
    pthread_attr_t* Get() { return &attributes_; }

private:
    pthread_attr_t attributes_;
};

}

HANDLE CreateThread(const SECURITY_ATTRIBUTES*, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD creationFlags, DWORD* threadId)
{
    if (start == nullptr || creationFlags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    UniqueFd ended(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!ended) {
        SetLastError(Win32ErrorFromErrno(errno));
        return nullptr;
    }
    auto thread = std::make_shared<ThreadObject>(std::move(ended));
    auto threadStart = std::make_unique<ThreadStart>(ThreadStart{thread, start, parameter, {}});
    std::future<DWORD> id = threadStart->id.get_future();

    ThreadAttributes attributes;
    pthread_attr_setdetachstate(attributes.Get(), PTHREAD_CREATE_DETACHED);
    // A stack below the system's minimum keeps the default, as a rounded-up request would.
    if (stackSize >= static_cast<std::size_t>(PTHREAD_STACK_MIN))
        pthread_attr_setstacksize(attributes.Get(), stackSize);
    pthread_t created;
    const int result = pthread_create(&created, attributes.Get(), RunThread, threadStart.get());
    if (result != 0) {
        SetLastError(Win32ErrorFromErrno(result));
        return nullptr;
    }
    threadStart.release();
    const DWORD createdId = id.get();
    if (threadId != nullptr)
        *threadId = createdId;
    return InsertHandle(std::move(thread));
}

DWORD GetCurrentThreadId()
{
    return static_cast<DWORD>(gettid());
}
