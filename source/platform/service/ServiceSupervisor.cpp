/*
 * Starts a registered service, waits for its process to end and decides from its last record and
 * the stored failure actions whether to start it again. The actions are read anew after each
 * failure, so a change made while the service runs applies to its next failure. The failure count
 * and time live only in this loop and begin afresh with each supervisor.
 */
#include "platform/service/ServiceSupervisor.h"

#include "platform/kernel/Time.h"
#include "platform/service/ServiceProcess.h"
#include "platform/service/ServicePublication.h"
#include "platform/service/ServiceRegistration.h"
#include "platform/service/ServiceTypes.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int ReadyDescriptorInService = 3;

// The service's process id, or -1 when it cannot be started.
pid_t StartService(const std::wstring& name, int readyDescriptor)
{
    std::wstring imagePath;
    if (ReadServiceImagePath(name, &imagePath) != ERROR_SUCCESS)
        return -1;
    std::vector<std::string> arguments;
    for (const std::wstring& word : SplitCommandLine(imagePath))
        arguments.push_back(WideToUtf8(word));
    std::vector<std::pair<int, int>> moves;
    if (readyDescriptor >= 0) {
        moves.emplace_back(readyDescriptor, ReadyDescriptorInService);
        // The child inherits this process's environment, so the variable is set just for the spawn
        // and removed afterwards; a later start without a descriptor must not see it.
        setenv(ReadyVariable, std::to_string(ReadyDescriptorInService).c_str(), 1);
    }
    const pid_t pid = SpawnQuietProcess(arguments, moves);
    unsetenv(ReadyVariable);
    return pid;
}

void WaitForEnd(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

bool StoppedCleanly(const std::wstring& name, pid_t pid)
{
    SERVICE_STATUS_PROCESS status{};
    // The id must match because a stopped record from an earlier run stays in place if the new
    // process dies before its first report.
    return ReadServiceStatusRecord(name, &status) && status.dwCurrentState == SERVICE_STOPPED
        && status.dwProcessId == static_cast<DWORD>(pid);
}

}

int SuperviseService(const std::wstring& name, int readyDescriptor)
{
    DWORD failures = 0;
    ULONGLONG lastFailure = 0;
    for (;;) {
        if (IsServiceRunning(name))
            break;
        const pid_t pid = StartService(name, readyDescriptor);
        if (readyDescriptor >= 0)
            close(readyDescriptor);
        // Later rounds must not pass on or close this number again.
        readyDescriptor = -1;
        if (pid < 0)
            break;
        WaitForEnd(pid);
        if (StoppedCleanly(name, pid))
            break;

        ServiceFailureActions failureActions;
        if (ReadServiceFailureActions(name, &failureActions) != ERROR_SUCCESS || failureActions.actions.empty())
            break;
        const ULONGLONG now = GetTickCount64();
        // The period is in seconds and the clock in milliseconds: 60 becomes 60000. Widening
        // before the multiplication prevents overflow.
        if (failures > 0 && now - lastFailure > static_cast<ULONGLONG>(failureActions.resetPeriod) * 1000)
            failures = 0;
        ++failures;
        lastFailure = now;
        // With two actions, failures 1, 2 and 3 choose indexes 0, 1 and 1.
        const SC_ACTION& action =
            failureActions.actions[std::min<std::size_t>(failures, failureActions.actions.size()) - 1];
        if (action.Type != SC_ACTION_RESTART)
            break;
        Sleep(action.Delay);
    }
    return 0;
}

std::string SupervisorProgramPath()
{
    const char* path = std::getenv("LUMARO_SERVICE_SUPERVISOR");
    return path != nullptr && *path != '\0' ? path : LUMARO_SUPERVISOR_PATH;
}
