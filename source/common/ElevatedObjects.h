#pragma once
// Creating COM objects with administrator rights, and in-process objects that
// another module would have served.
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/window/WindowTypes.h"

constexpr HRESULT CO_E_ELEVATION_DISABLED = MakeHResult(0x80080017);

// No elevation exists here: a process running as root (already elevated)
// creates the class through the class table; any other gets
// CO_E_ELEVATION_DISABLED. ownerWindow would own the elevation prompt.
HRESULT CoCreateInstanceElevated(HWND ownerWindow, REFCLSID clsid, REFIID iid, void** object);

// CoCreateInstance for an in-process server or handler. The helper module that
// would be loaded first does not exist here, so the load is skipped.
HRESULT CreateObjectWithHelperModule(REFCLSID clsid, REFIID iid, void** object);
