#include "platform/kernel/Time.h"

#include "platform/kernel/Deadline.h"
#include "platform/kernel/Wait.h"

#include <cerrno>

#include <sched.h>

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    if (milliseconds == INFINITE) {
        for (;;)
            Sleep(86400000);
    }
    const Deadline deadline(milliseconds);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline.When(), nullptr) == EINTR) {
    }
}

ULONGLONG GetTickCount64()
{
    const timespec now = MonotonicNow();
    return static_cast<ULONGLONG>(now.tv_sec) * 1000 + static_cast<ULONGLONG>(now.tv_nsec) / 1000000;
}

DWORD GetTickCount()
{
    return static_cast<DWORD>(GetTickCount64());
}
