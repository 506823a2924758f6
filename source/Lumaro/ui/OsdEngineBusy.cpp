// The objects the engine hands out.
#include "Lumaro/ui/OsdEngine.h"
#include "idl/ControlInterfaces.h"
#include "platform/kernel/Thread.h"
#include "platform/window/Messages.h"

// Hands out the application and settings objects, each with a reference the caller must release;
// an object the engine lacks comes back as null with S_OK.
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
