#pragma once
// A worker thread that takes requests one at a time: CallWorker posts a request and
// waits for the worker's Reply; the worker waits with GetRequest or polls with
// CheckRequest between pieces of work. A request stays pending until it is replied
// to, so a loop that sees a request it leaves to its caller need not pass it on.
// Built on the kernel layer's threads and events; Close waits for the thread to end.
#include "platform/kernel/CriticalSection.h"
#include "platform/kernel/Handle.h"

class CAMThread {
public:
    CAMThread();
    CAMThread(const CAMThread&) = delete;
    CAMThread& operator=(const CAMThread&) = delete;
    // The thread must have ended (Close) before a derived class is destroyed.
    virtual ~CAMThread();

    // Starts ThreadProc; false when a thread already runs or none can be started.
    bool Create();
    // Posts the request and waits for the reply; E_FAIL (as a DWORD) without a thread
    // or when the thread ends without replying.
    DWORD CallWorker(DWORD request);
    // Waits for the thread to end.
    void Close();
    bool ThreadExists() const { return static_cast<bool>(thread_); }

    DWORD GetRequest();
    bool CheckRequest(DWORD* request);
    void Reply(DWORD result);

protected:
    virtual DWORD ThreadProc() = 0;

private:
    static DWORD Start(void* self);

    CriticalSection accessLock_;
    UniqueHandle thread_;
    UniqueHandle requestEvent_;
    UniqueHandle replyEvent_;
    DWORD request_ = 0;
    DWORD reply_ = 0;
};
