/*
 * Waits for threads to end, one after another or, for a thread that owns windows, on all of them
 * at once while sent messages are still delivered.
 */
#include "upnp/soap/WorkerShutdownWait.h"

#include "platform/kernel/Wait.h"
#include "platform/window/Messages.h"

void WaitForWorkerThreads(std::vector<HANDLE> threads, bool pump)
{
    // A worker that sends a message to a window of the waiting thread blocks until it is handled,
    // so this plain wait suits only callers whose workers send none.
    if (!pump) {
        for (HANDLE thread : threads)
            WaitForSingleObject(thread, INFINITE);
        return;
    }
    while (!threads.empty()) {
        DWORD count = static_cast<DWORD>(threads.size());
        DWORD waited = MsgWaitForMultipleObjects(count, threads.data(), FALSE, INFINITE, QS_SENDMESSAGE);
        // With three handles, results 0 to 2 are the index of an ended thread, which is erased
        // below, and 3 means a sent message is waiting.
        if (waited == WAIT_OBJECT_0 + count) {
            // Peeking delivers the messages other threads sent to this thread's windows.
            MSG message;
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
        } else if (waited < WAIT_OBJECT_0 + count)
            threads.erase(threads.begin() + waited);
        else
            return;
    }
}
