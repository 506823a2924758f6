#include "platform/kernel/Thread.h"

#include "platform/com/UniqueFd.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/LocalEvent.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <future>
#include <memory>
#include <mutex>

#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Readable once the thread has ended. The flag makes everything the thread did
// visible to whoever saw it end, in the language's terms as well as the kernel's.
class ThreadObject : public KernelObject {
public:
    explicit ThreadObject(UniqueFd ended) : ended_(std::move(ended)) {}
    int WaitDescriptor() const override { return ended_.Get(); }
    bool TryAcquire() override { return hasEnded_.load(std::memory_order_acquire); }
    void SetSystemId(pid_t id) { systemId_.store(id, std::memory_order_release); }
    pid_t SystemId() const { return systemId_.load(std::memory_order_acquire); }
    void MarkEnded()
    {
        hasEnded_.store(true, std::memory_order_release);
        SignalDescriptor(ended_.Get());
    }

private:
    UniqueFd ended_;
    std::atomic<bool> hasEnded_{false};
    std::atomic<pid_t> systemId_{0};
};

struct ThreadStart {
    std::shared_ptr<ThreadObject> thread;
    LPTHREAD_START_ROUTINE start;
    void* parameter;
    std::promise<DWORD> id;
};

// Slots are filled once, in order; `count` is published after its slot.
struct ThreadHooks {
    std::atomic<ThreadHook> start[kMaxThreadHooks]{};
    std::atomic<ThreadHook> end[kMaxThreadHooks]{};
    std::atomic<std::size_t> count{0};
    std::mutex adding;
};

ThreadHooks& Hooks()
{
    static ThreadHooks hooks;
    return hooks;
}

void RunStartHooks()
{
    ThreadHooks& hooks = Hooks();
    const std::size_t count = hooks.count.load(std::memory_order_acquire);
    for (std::size_t at = 0; at < count; ++at)
        if (const ThreadHook hook = hooks.start[at].load(std::memory_order_relaxed))
            hook();
}

void RunEndHooks()
{
    ThreadHooks& hooks = Hooks();
    for (std::size_t at = hooks.count.load(std::memory_order_acquire); at > 0; --at)
        if (const ThreadHook hook = hooks.end[at - 1].load(std::memory_order_relaxed))
            hook();
}

// Marks its thread ended once the thread's own objects are gone. Made first on the
// thread, it is the last of the thread's objects to be destroyed: whoever waits for the
// thread then finds everything it held let go (a database, the names of shared objects),
// as a process that ends right after the wait needs.
class EndMark {
public:
    void Arm(std::shared_ptr<ThreadObject> thread) { thread_ = std::move(thread); }
    ~EndMark()
    {
        if (thread_)
            thread_->MarkEnded();
    }

private:
    std::shared_ptr<ThreadObject> thread_;
};

thread_local EndMark endMark;

void* RunThread(void* argument)
{
    const std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
    endMark.Arm(start->thread);
    RunStartHooks();
    start->thread->SetSystemId(gettid());
    start->id.set_value(GetCurrentThreadId());
    start->start(start->parameter);
    RunEndHooks();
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

// Blocks the stop signals in the calling thread while it lives, so that a thread
// created meanwhile inherits them blocked.
class StopSignalsBlocked {
public:
    StopSignalsBlocked()
    {
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGTERM);
        sigaddset(&stopSignals, SIGINT);
        pthread_sigmask(SIG_BLOCK, &stopSignals, &previous_);
    }
    ~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    StopSignalsBlocked(const StopSignalsBlocked&) = delete;
    StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

HANDLE const CurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(-2);

}

HANDLE CreateThread(const SECURITY_ATTRIBUTES*, std::size_t stackSize, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD creationFlags, DWORD* threadId)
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
    int result;
    {
        const StopSignalsBlocked blocked;
        result = pthread_create(&created, attributes.Get(), RunThread, threadStart.get());
    }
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

namespace {

// The kernel's id of the calling thread, asked once per thread: every wait on and
// release of a mutex asks for it. A forked child's thread has an id of its own.
thread_local pid_t cachedThreadId = 0;

void ForgetThreadIdInChild()
{
    cachedThreadId = 0;
}

const bool threadIdForgottenAtFork = pthread_atfork(nullptr, nullptr, ForgetThreadIdInChild) == 0;

} // namespace

DWORD GetCurrentThreadId()
{
    if (cachedThreadId == 0 || !threadIdForgottenAtFork)
        cachedThreadId = gettid();
    return static_cast<DWORD>(cachedThreadId);
}

bool AddThreadHooks(ThreadHook start, ThreadHook end)
{
    ThreadHooks& hooks = Hooks();
    std::lock_guard hold(hooks.adding);
    const std::size_t at = hooks.count.load(std::memory_order_relaxed);
    if (at == kMaxThreadHooks)
        return false;
    hooks.start[at].store(start, std::memory_order_relaxed);
    hooks.end[at].store(end, std::memory_order_relaxed);
    hooks.count.store(at + 1, std::memory_order_release);
    return true;
}

HANDLE GetCurrentThread()
{
    return CurrentThreadPseudoHandle;
}

namespace {
// Whether setpriority may bring a thread back to nice 0: RLIMIT_NICE allows down to
// nice 20 - limit, and root may go anywhere.
bool MayRaiseNiceToZero()
{
    if (geteuid() == 0)
        return true;
    rlimit limit{};
    return getrlimit(RLIMIT_NICE, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 20);
}
}

BOOL SetThreadPriority(HANDLE thread, int priority)
{
    pid_t target = 0;
    if (thread == CurrentThreadPseudoHandle) {
        target = gettid();
    } else {
        const auto object = FindHandleOf<ThreadObject>(thread);
        if (!object || object->TryAcquire()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        target = object->SystemId();
    }
    // Linux sets the policy per thread: sched_setscheduler takes a thread id.
    sched_param parameter{};
    int result = 0;
    if (priority == THREAD_PRIORITY_BELOW_NORMAL && !MayRaiseNiceToZero())
        return TRUE;
    if (priority == THREAD_PRIORITY_IDLE) {
        result = sched_setscheduler(target, SCHED_IDLE, &parameter);
    } else {
        result = sched_setscheduler(target, SCHED_OTHER, &parameter);
        const int nice = priority == THREAD_PRIORITY_LOWEST ? 19 : priority == THREAD_PRIORITY_BELOW_NORMAL ? 1 : 0;
        if (result == 0)
            result = setpriority(PRIO_PROCESS, static_cast<id_t>(target), nice);
    }
    if (result != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}
