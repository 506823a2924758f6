/*
 * Passes one request at a time between a caller and a worker thread, using two fields and two
 * events. CallWorker holds accessLock_ for the whole exchange, so callers queue up and request_
 * and reply_ belong to one exchange.
 */
#include "platform/dshow/core/AMThread.h"

#include "platform/com/HResult.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"

CAMThread::CAMThread()
        : requestEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          replyEvent_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{}

CAMThread::~CAMThread()
{
    Close();
}

bool CAMThread::Create()
{
    CriticalSectionLock lock(accessLock_);
    if (thread_ || !requestEvent_ || !replyEvent_)
        return false;
    thread_.Reset(CreateThread(nullptr, 0, &CAMThread::Start, this, 0, nullptr));
    return static_cast<bool>(thread_);
}

DWORD CAMThread::Start(void* self)
{
    return static_cast<CAMThread*>(self)->ThreadProc();
}

DWORD CAMThread::CallWorker(DWORD request)
{
    CriticalSectionLock lock(accessLock_);
    if (!thread_)
        return static_cast<DWORD>(E_FAIL);
    // Stored before the event is set, so the woken worker reads the new request.
    request_ = request;
    SetEvent(requestEvent_.Get());
    // The worker ends only after replying to the request that ends it, so a reply comes.
    HANDLE waits[] = {replyEvent_.Get(), thread_.Get()};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0)
        return static_cast<DWORD>(E_FAIL);
    return reply_;
}

void CAMThread::Close()
{
    // The handle is taken out under the lock but waited on outside it, so other callers are not
    // blocked meanwhile.
    UniqueHandle thread;
    {
        CriticalSectionLock lock(accessLock_);
        thread = std::move(thread_);
    }
    if (thread)
        WaitForSingleObject(thread.Get(), INFINITE);
}

DWORD CAMThread::GetRequest()
{
    WaitForSingleObject(requestEvent_.Get(), INFINITE);
    return request_;
}

bool CAMThread::CheckRequest(DWORD* request)
{
    if (WaitForSingleObject(requestEvent_.Get(), 0) != WAIT_OBJECT_0)
        return false;
    if (request)
        *request = request_;
    return true;
}

void CAMThread::Reply(DWORD result)
{
    reply_ = result;
    // Cleared before the caller is released; otherwise its next request could be wiped out here.
    ResetEvent(requestEvent_.Get());
    SetEvent(replyEvent_.Get());
}
