#pragma once
// Threads whose handle is signalled when they end. Closing the handle does not
// stop the thread. Threads start with SIGTERM and SIGINT blocked: a service takes
// them on one thread of its own, whenever the thread was started.
#include "platform/kernel/Handle.h"
#include "platform/kernel/Security.h"

#include <cstddef>

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

// stackSize 0 takes the default; creationFlags must be 0. threadId may be null.
HANDLE CreateThread(const SECURITY_ATTRIBUTES* attributes, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD creationFlags, DWORD* threadId);

// The kernel's thread id, unique among the live threads of the machine.
DWORD GetCurrentThreadId();

// Run in every thread CreateThread starts: `start` before its start routine and
// before CreateThread returns, `end` after the routine and before the thread's
// handle is signalled; either may be null. The starts run in the order the pairs
// were added, the ends in the reverse order. A layer above gives each thread its
// message queue and destroys the thread's windows this way; a library with state
// per thread frees it, so that whoever waits for the thread finds it freed. At most
// kMaxThreadHooks pairs: false (and nothing added) beyond.
using ThreadHook = void (*)();
constexpr std::size_t kMaxThreadHooks = 8;
bool AddThreadHooks(ThreadHook start, ThreadHook end);

// The pseudo handle of the calling thread, good for SetThreadPriority only; never closed.
HANDLE GetCurrentThread();

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

// Idle runs the thread under SCHED_IDLE; lowest gives it nice 19; normal restores the
// default policy and nice 0, and so does time-critical, which an unprivileged process
// cannot have. Below normal gives nice 1 only where the process may
// raise a thread back to nice 0 (CAP_SYS_NICE or RLIMIT_NICE); elsewhere it succeeds
// and leaves the thread as it is, so that no thread is stranded below normal. FALSE with ERROR_INVALID_HANDLE for a
// thread that has ended or a handle that is no thread.
BOOL SetThreadPriority(HANDLE thread, int priority);
