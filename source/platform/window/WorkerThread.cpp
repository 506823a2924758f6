/*
 * Starts a thread and ends it through its message queue, waiting in a loop that still answers sent
 * messages, so a worker blocked in a send to the stopping thread can finish.
 */
#include "platform/window/WorkerThread.h"

#include "platform/kernel/Deadline.h"
#include "platform/kernel/Wait.h"
#include "platform/window/Messages.h"

#include <utility>

HRESULT WorkerThread::Start(LPTHREAD_START_ROUTINE procedure, void* argument)
{
    DWORD threadId = 0;
    UniqueHandle thread(CreateThread(nullptr, 0, procedure, argument, 0, &threadId));
    if (!thread)
        return E_FAIL;
    // The members change after creation has succeeded, so a failed Start leaves them as they were.
    thread_ = std::move(thread);
    threadId_ = threadId;
    return S_OK;
}

DWORD WorkerThread::Stop(DWORD timeout)
{
    if (!thread_)
        return 0;
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    const Deadline deadline(timeout);
    HANDLE thread = thread_.Get();
    for (;;) {
        const int left = deadline.RemainingMilliseconds();
        // A negative remainder stands for no time limit.
        const DWORD woken = MsgWaitForMultipleObjects(1, &thread, FALSE, left < 0 ? INFINITE : static_cast<DWORD>(left),
                                                      QS_SENDMESSAGE);
        // WAIT_OBJECT_0 + 1 means a sent message is waiting; the thread's end, a timeout and a
        // failed wait leave the loop.
        if (woken != WAIT_OBJECT_0 + 1)
            break;
        MSG message;
        // Called for its side effect: peeking delivers pending sent messages, and PM_NOREMOVE
        // leaves posted ones queued.
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    }
    thread_.Reset();
    threadId_ = 0;
    return 0;
}

DWORD WorkerThread::StopAndWait()
{
    return Stop(INFINITE);
}
