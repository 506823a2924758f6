#pragma once
// The module's exports, with C linkage: the class object of EffectExtension, whether
// the module may be unloaded (S_OK once no object it made lives and no LockServer lock
// is held, else S_FALSE), and registration, which has nothing to do and succeeds.
#include "platform/com/Unknown.h"

extern "C" {
HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object);
HRESULT DllCanUnloadNow();
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();
}
