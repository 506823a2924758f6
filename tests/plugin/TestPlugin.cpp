// The plug-in's one entry point: the class objects of its test elements.
#include "platform/com/ClassFactory.h"
#include "plugin/TestControls.h"
#include "plugin/TestEffects.h"
#include "plugin/TestExtensions.h"

// Hands out a class factory for one of five class ids: the two elements and the three extension
// objects. The result pointer is cleared first, so it is null for an unknown class id or a failed
// allocation. The factory is then asked for the requested interface, which gives the caller its
// own reference before the local one is released.
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    ComPtr<IClassFactory> factory;
    if (clsid == CLSID_TestFocusableControl)
        factory = MakeComObject<ClassFactory<FocusableTestControl>>();
    else if (clsid == CLSID_TestPlainControl)
        factory = MakeComObject<ClassFactory<PlainTestControl>>();
    else if (clsid == CLSID_ControlExtension)
        factory = MakeComObject<ClassFactory<TestControlExtension>>();
    else if (clsid == CLSID_EffectExtension)
        factory = MakeComObject<ClassFactory<TestEffectExtension>>();
    else if (clsid == CLSID_DataProviderExtension)
        factory = MakeComObject<ClassFactory<TestDataProvider>>();
    else
        return CLASS_E_CLASSNOTAVAILABLE;
    if (!factory)
        return E_OUTOFMEMORY;
    return factory->QueryInterface(riid, object);
}

// Stops the build if the signature drifts from the type through which a loader calls the function.
static_assert(std::is_same_v<decltype(&DllGetClassObject), LPFNGETCLASSOBJECT>, "the loader's entry point type");
