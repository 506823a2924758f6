/*
 * Both functions reach the service in the same two steps, the service manager first and then the
 * service by name, and report a failure of either step in their own way: an HRESULT from the
 * switch, false from the query. The switch only issues the request; it does not wait for the
 * service to arrive in the new state.
 */
#include "Lumaro/library/folders/MediaServerSwitch.h"

#include "common/TraceLog.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Security.h"
#include "platform/service/ServiceHandle.h"

namespace {

constexpr const wchar_t* kServiceName = L"LumaroDMS";

HRESULT LastError()
{
    return HRESULT_FROM_WIN32(GetLastError());
}

} // namespace

HRESULT MediaServerSwitch::SetMediaServerEnabled(BOOL enable)
{
    ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager)
        return LastError();
    ServiceHandle service(
        OpenServiceW(manager.Get(), kServiceName, SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS));
    if (!service)
        return LastError();
    HRESULT hr = S_OK;
    if (enable) {
        // A service that already runs counts as success, as a stopped one does below. LastError()
        // reads the thread's error again, so no other call may come between the failed call and
        // it.
        if (!StartServiceW(service.Get(), 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING)
            hr = LastError();
    } else {
        SERVICE_STATUS status{};
        if (!ControlService(service.Get(), SERVICE_CONTROL_STOP, &status)
            && GetLastError() != ERROR_SERVICE_NOT_ACTIVE)
            hr = LastError();
    }
    // Success gets here too, with S_OK in hr; a failed open has already returned without a trace.
    GetTraceLog().Error(hr, enable ? L"Media server start failed" : L"Media server stop failed");
    return hr;
}

bool IsMediaServerRunning()
{
    ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, GENERIC_READ));
    if (!manager)
        return false;
    ServiceHandle service(OpenServiceW(manager.Get(), kServiceName, SERVICE_QUERY_STATUS));
    if (!service)
        return false;
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service.Get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                              sizeof(status), &needed))
        return false;
    // Pending states count as not running, so a query right after a start can still give false.
    return status.dwCurrentState == SERVICE_RUNNING;
}
