// The objects and receivers the engine hands out.
#include "Lumaro/ui/OsdEngine.h"
#include "idl/ControlInterfaces.h"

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
