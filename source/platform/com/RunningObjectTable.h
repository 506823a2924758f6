#pragma once
// The running-object table of this process: objects entered under the class moniker
// of a class identifier, so that code of the process finds a running object by its
// class. Other processes reach the entries through the installed LocalServerBridge,
// which hears of each entry on the registering thread.
#include "platform/com/Unknown.h"

// The table holds its reference to the object until the entry is revoked.
constexpr DWORD ROTFLAGS_REGISTRATIONKEEPSALIVE = 0x1;

// Enters the object under clsid with a reference the table keeps (only the keep-alive
// registration exists here: other flags give E_INVALIDARG); a later entry of the same
// class hides the earlier one until it is revoked. E_POINTER for a null object or cookie.
HRESULT RegisterRunningObject(REFCLSID clsid, IUnknown* object, DWORD flags, DWORD* cookie);
// Removes the entry and releases its reference; E_INVALIDARG for an unknown cookie.
HRESULT RevokeRunningObject(DWORD cookie);
// The latest running object of the class, with a reference; MK_E_UNAVAILABLE when none.
HRESULT GetRunningObject(REFCLSID clsid, IUnknown** object);
// The running object of the class: this process's latest, else another process's
// through the LocalServerBridge; MK_E_UNAVAILABLE when none is. `reserved` is unused.
HRESULT GetActiveObject(REFCLSID clsid, void* reserved, IUnknown** object);
