// The module's four entry points. Registration has nothing to write: the host finds the
// module by listing its folder.
#include "LumaroEffects/ModuleExports.h"

#include "LumaroEffects/EffectExtension.h"

#define EFFECTS_EXPORT extern "C" __attribute__((visibility("default")))

EFFECTS_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_EffectExtension)
        return CLASS_E_CLASSNOTAVAILABLE;
    ComPtr<IClassFactory> factory = MakeComObject<ClassFactory<EffectExtension, EffectsModule>>();
    if (!factory)
        return E_OUTOFMEMORY;
    return factory->QueryInterface(riid, object);
}

EFFECTS_EXPORT HRESULT DllCanUnloadNow()
{
    return EffectsModuleLock::IsLocked() ? S_FALSE : S_OK;
}

EFFECTS_EXPORT HRESULT DllRegisterServer()
{
    return S_OK;
}

EFFECTS_EXPORT HRESULT DllUnregisterServer()
{
    return S_OK;
}

static_assert(std::is_same_v<decltype(&DllGetClassObject), LPFNGETCLASSOBJECT>, "the loader's entry point type");
