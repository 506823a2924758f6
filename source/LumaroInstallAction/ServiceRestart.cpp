/*
 * Restarts a service through the service manager, polling its status between the stop and the
 * start because a stop request can return while the service is still shutting down. The service's
 * own checkpoint and wait hint set the pace and the limit of that poll.
 */
#include "LumaroInstallAction/ServiceRestart.h"

#include "LumaroInstallAction/ServiceSettings.h"
#include "platform/kernel/Time.h"
#include "platform/service/ServiceManager.h"

#include <algorithm>

namespace {

bool Query(SC_HANDLE service, SERVICE_STATUS_PROCESS* status)
{
    DWORD needed = 0;
    return QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(status), sizeof(*status),
                                &needed)
        != FALSE;
}

}

bool WaitForServiceStopped(SC_HANDLE service)
{
    SERVICE_STATUS_PROCESS status{};
    if (!Query(service, &status))
        return false;
    // Tick counts are subtracted as unsigned numbers, so the elapsed time stays right when the
    // counter wraps to 0.
    DWORD start = GetTickCount();
    DWORD checkpoint = status.dwCheckPoint;
    while (status.dwCurrentState == SERVICE_STOP_PENDING) {
        // A hint of 30000 ms gives a sleep of 3 s; a hint of 0 still sleeps 1 s, which keeps the
        // loop from spinning.
        Sleep(std::clamp<DWORD>(status.dwWaitHint / 10, 1000, 10000));
        if (!Query(service, &status))
            break;
        if (status.dwCheckPoint > checkpoint) {
            start = GetTickCount();
            checkpoint = status.dwCheckPoint;
        } else if (GetTickCount() - start > status.dwWaitHint) {
            break;
        }
    }
    return status.dwCurrentState == SERVICE_STOPPED;
}

bool RestartMonitorService()
{
    ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager)
        return true;
    ServiceHandle service(
        OpenServiceW(manager.Get(), MonitorServiceName, SERVICE_STOP | SERVICE_START | SERVICE_QUERY_STATUS));
    if (!service)
        return false;
    SERVICE_STATUS status{};
    // Neither this result nor that of the wait decides the outcome: a monitor that was not running
    // is still started.
    ControlService(service.Get(), SERVICE_CONTROL_STOP, &status);
    WaitForServiceStopped(service.Get());
    return StartServiceW(service.Get(), 0, nullptr) != FALSE;
}
