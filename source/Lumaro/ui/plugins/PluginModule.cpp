/*
 * Opens a plug-in's shared object, obtains one object through its class factory, and reads the
 * script constants the module offers. CreateObjectFromDll hands back the handle that
 * RegisterModuleTypeLibrary needs, so creation comes first.
 */
#include "Lumaro/ui/plugins/PluginModule.h"

#include "idl/PluginTypeLib.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ComPtr.h"
#include "platform/script/TypeLibraries.h"
#include "platform/text/Utf.h"

#include <dlfcn.h>

HRESULT CreateObjectFromDll(const std::wstring& path, REFCLSID clsid, REFIID iid, void** object, void** module)
{
    if (!object || !module || path.empty())
        return E_POINTER;
    *object = nullptr;
    *module = nullptr;
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call, and RTLD_NODELETE
    // keeps the code mapped even after the dlclose below.
    void* handle = dlopen(WideToUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle)
        return E_FAIL;
    const auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(handle, "DllGetClassObject"));
    HRESULT hr = E_FAIL;
    if (getClassObject) {
        ComPtr<IClassFactory> factory;
        hr = getClassObject(clsid, IClassFactory::Iid, reinterpret_cast<void**>(&factory));
        if (SUCCEEDED(hr) && factory)
            hr = factory->CreateInstance(nullptr, iid, object);
        else if (SUCCEEDED(hr))
            hr = E_FAIL;
    }
    // Success without an object counts as failure too. The factory has already been released at
    // the end of its block, before dlclose runs.
    if (FAILED(hr) || !*object) {
        *object = nullptr;
        dlclose(handle);
        return FAILED(hr) ? hr : E_FAIL;
    }
    *module = handle;
    return S_OK;
}

void RegisterModuleTypeLibrary(void* module)
{
    const auto function = reinterpret_cast<PluginTypeLibFunction>(dlsym(module, kPluginTypeLibExport));
    const PluginTypeLib* library = function ? function() : nullptr;
    // A count of 0 still registers a library without constants; a positive count needs the array.
    if (!library || library->constantCount < 0 || (library->constantCount > 0 && !library->constants))
        return;
    std::vector<TypeLibraryConstant> constants;
    for (LONG i = 0; i < library->constantCount; ++i)
        if (library->constants[i].name)
            constants.push_back({library->constants[i].name, library->constants[i].value});
    RegisterTypeLibrary(library->library, library->major, library->minor, std::move(constants));
}
