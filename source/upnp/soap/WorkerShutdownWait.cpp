#include "upnp/soap/WorkerShutdownWait.h"

#include "platform/kernel/Wait.h"

void WaitForWorkerThreads(std::vector<HANDLE> threads, bool)
{
    for (HANDLE thread : threads)
        WaitForSingleObject(thread, INFINITE);
}
