#pragma once
// Loading one plug-in module: a shared object asked through its DllGetClassObject for
// one object of a known class. Modules stay loaded for the life of the process (objects
// they made may be the last ones released at exit).
#include "platform/com/Unknown.h"

#include <string>

// The object of the class from the module at path, with the module's handle. E_FAIL
// when the module cannot be loaded or lacks the export; any failure closes the module
// again and clears *object.
HRESULT CreateObjectFromDll(const std::wstring& path, REFCLSID clsid, REFIID iid, void** object, void** module);

// Hands the module's embedded type library ("LumaroGetTypeLib") to the script layer's
// registry; nothing when the module has none.
void RegisterModuleTypeLibrary(void* module);
