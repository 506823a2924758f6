/*
 * Starts and stops the media server service, stores binary values in the machine hive and tells
 * whether the server runs. The two setters turn Windows errors into HRESULTs and pass their final
 * result to the trace log. RegisterMachineComponent is what lets COM create the class by its id.
 */
#include "Lumaro/library/folders/MachineComponent.h"

#include "common/TextEncoders.h"
#include "common/TraceLog.h"
#include "platform/com/ClassFactory.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Security.h"
#include "platform/registry/ShellRegistry.h"
#include "platform/service/ServiceHandle.h"
#include "platform/service/ServicePublication.h"

namespace {

constexpr const wchar_t* kServiceName = L"LumaroDMS";

// Call it straight after the failed call, before anything else can change the thread's last error.
HRESULT LastError()
{
    return HRESULT_FROM_WIN32(GetLastError());
}

} // namespace

HRESULT MachineComponent::SetMediaServerEnabled(BOOL enable)
{
    ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager)
        return LastError();
    // Asks for start and stop rights together, so an account that lacks either one fails here
    // whichever way it wants to switch.
    ServiceHandle service(
        OpenServiceW(manager.Get(), kServiceName, SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS));
    if (!service)
        return LastError();
    HRESULT hr = S_OK;
    if (enable) {
        // A server that already runs counts as success, so enabling twice returns S_OK.
        if (!StartServiceW(service.Get(), 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING)
            hr = LastError();
    } else {
        SERVICE_STATUS status{};
        // A server that is already stopped counts as success too. status is there because the call
        // requires it; it is not read.
        if (!ControlService(service.Get(), SERVICE_CONTROL_STOP, &status) && GetLastError() != ERROR_SERVICE_NOT_ACTIVE)
            hr = LastError();
    }
    GetTraceLog().Error(hr, enable ? L"Media server start failed" : L"Media server stop failed");
    return hr;
}

HRESULT MachineComponent::ReservedOperation2()
{
    return E_NOTIMPL;
}

HRESULT MachineComponent::ReservedOperation3()
{
    return E_NOTIMPL;
}

HRESULT MachineComponent::SetMachineBinaryValue(const wchar_t* key, const wchar_t* name, const wchar_t* base64Text)
{
    if (!key || !name || !base64Text)
        return E_INVALIDARG;
    std::vector<BYTE> bytes;
    if (!Base64Decode(base64Text, bytes))
        return E_OUTOFMEMORY;
    // The forced flag writes to the machine hive even when the value already exists there.
    const LONG result =
        SHRegSetUSValueW(key, name, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()), SHREGSET_FORCE_HKLM);
    // The call returns its error code directly, so LastError has no part here; code 0 becomes
    // S_OK.
    const HRESULT hr = HRESULT_FROM_WIN32(static_cast<DWORD>(result));
    GetTraceLog().Error1(hr, L"Machine value not stored", name);
    return hr;
}

HRESULT RegisterMachineComponent(DWORD* cookie)
{
    ComPtr<ClassFactory<MachineComponent>> factory = MakeComObject<ClassFactory<MachineComponent>>();
    if (!factory)
        return E_OUTOFMEMORY;
    // Multiple use lets this one factory serve repeated creations. The class table holds its own
    // reference, so the local one may go when the function returns.
    return CoRegisterClassObject(MachineComponent::Clsid, factory.Get(), CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER,
                                 REGCLS_MULTIPLEUSE, cookie);
}

bool IsMediaServerRunning()
{
    // The state the server publishes, whoever started it: the service manager, systemd or
    // a developer tool, which need not register it with the service manager.
    return QueryPublishedStatus(kServiceName).dwCurrentState == SERVICE_RUNNING;
}
