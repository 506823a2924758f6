#pragma once
// The module's exports, with C linkage: the class object of ControlExtension, whether
// the module may be unloaded (S_OK once no object it made lives and no LockServer lock
// is held, else S_FALSE), registration, which has nothing to do and succeeds, and the
// controls' type library for the host's script engines.
#include "idl/PluginTypeLib.h"
#include "platform/com/Unknown.h"

extern "C" {
HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object);
HRESULT DllCanUnloadNow();
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
const PluginTypeLib* LumaroGetTypeLib();
}
