// The engine's busy state, its stop test and the objects and receivers it hands out.
#include "Lumaro/ui/OsdEngine.h"
#include "idl/ControlInterfaces.h"

LONG OsdEngine::BeginBusy(LONG value, bool count)
{
    busy_ = true;
    busyValue_ = value;
    if (!count)
        return 0;
    BeginWait();
    return value;
}

void OsdEngine::EndBusy(bool count)
{
    if (count)
        EndWait();
    busy_ = false;
    busyValue_ = 0;
}

HRESULT OsdEngine::IsStopRequested(LONG* requested)
{
    if (!requested)
        return E_POINTER;
    CriticalSectionLock hold(engineLock_);
    *requested = WaitingInScript() && stopWaitRequest_ ? 1 : 0;
    return S_OK;
}

HRESULT OsdEngine::GetAppObject(ILumaro** application)
{
    if (!application)
        return E_POINTER;
    *application = ComPtr<ILumaro>(application_).Detach();
    return S_OK;
}

HRESULT OsdEngine::GetSettingsObject(ILumaroSettings** settings)
{
    if (!settings)
        return E_POINTER;
    *settings = ComPtr<ILumaroSettings>(settings_).Detach();
    return S_OK;
}

HRESULT OsdEngine::AdviseEvent(IDispatch* receiver)
{
    if (!receiver)
        return E_POINTER;
    eventReceivers_.emplace_back(receiver);
    return S_OK;
}
