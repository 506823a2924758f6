/*
 * Detects the launcher's end by comparing the current parent process id with the remembered one.
 */
#include "LumaroMediaScan/LauncherWatch.h"

#include <unistd.h>

#include <atomic>

namespace {

std::atomic<pid_t> launcher{0};

} // namespace

void RememberLauncher()
{
    launcher = getppid();
}

bool LauncherEnded()
{
    const pid_t remembered = launcher;
    return remembered != 0 && getppid() != remembered;
}
