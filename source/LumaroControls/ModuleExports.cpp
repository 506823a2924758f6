// The module's entry points. Registration has nothing to write: the host finds the
// module by listing its folder.
#include "LumaroControls/ModuleExports.h"

#include "LumaroControls/ControlExtension.h"
#include "LumaroControls/ControlTypeLibrary.h"

// C linkage keeps the names unmangled, and default visibility exports them even from a build that
// hides symbols, so a loader can look them up by name.
#define CONTROLS_EXPORT extern "C" __attribute__((visibility("default")))

CONTROLS_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_ControlExtension)
        return CLASS_E_CLASSNOTAVAILABLE;
    ComPtr<IClassFactory> factory = MakeComObject<AggregatingClassFactory<ControlExtension, ControlsModule>>();
    if (!factory)
        return E_OUTOFMEMORY;
    // The caller keeps the reference QueryInterface adds; the local one ends here, so a refused
    // riid also frees the factory.
    return factory->QueryInterface(riid, object);
}

CONTROLS_EXPORT HRESULT DllCanUnloadNow()
{
    return ControlsModuleLock::IsLocked() ? S_FALSE : S_OK;
}

CONTROLS_EXPORT HRESULT DllRegisterServer()
{
    return S_OK;
}

CONTROLS_EXPORT HRESULT DllUnregisterServer()
{
    return DllRegisterServer();
}

CONTROLS_EXPORT const PluginTypeLib* LumaroGetTypeLib()
{
    return &ControlTypeLibrary();
}

// A signature that drifts from the type the caller uses stops the build here instead of failing at
// the call.
static_assert(std::is_same_v<decltype(&DllGetClassObject), LPFNGETCLASSOBJECT>, "the loader's entry point type");
static_assert(std::is_same_v<decltype(&LumaroGetTypeLib), PluginTypeLibFunction>, "the host's type-library entry");
