#pragma once
// A thread that ends when it takes its quit message. Start gives the thread its
// message queue before the procedure runs, so a Stop right after Start never
// loses the quit.
#include "platform/kernel/Handle.h"
#include "platform/kernel/Thread.h"

class WorkerThread {
public:
    // E_FAIL when the thread cannot be created.
    HRESULT Start(LPTHREAD_START_ROUTINE procedure, void* argument);
    // When a thread exists: posts WM_QUIT to it and waits up to `timeout` ms for it
    // to end while delivering the messages other threads send to the caller; then
    // forgets it. A thread that did not end runs on, detached. Always 0.
    DWORD Stop(DWORD timeout);
    DWORD StopAndWait();

    DWORD ThreadId() const { return threadId_; }
    HANDLE ThreadHandle() const { return thread_.Get(); }

private:
    DWORD threadId_ = 0;
    UniqueHandle thread_;
};
