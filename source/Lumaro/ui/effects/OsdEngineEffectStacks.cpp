#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/effects/EffectStack.h"

HRESULT OsdEngine::CreateEffectStack(ControlSite* site, LONG overlayMode, IEffectStack** stack)
{
    if (!stack)
        return E_POINTER;
    *stack = nullptr;
    if (!site)
        return E_INVALIDARG;
    ComPtr<EffectStack> created = MakeComObject<EffectStack>(site, overlayMode);
    if (!created)
        return E_OUTOFMEMORY;
    *stack = created.Detach();
    return S_OK;
}
