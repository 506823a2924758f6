#pragma once
// The way to other processes for the class table and the running-object table. The
// tables themselves belong to the process; a layer that carries calls between
// processes installs a bridge, which then hears of every class object registered for
// the local-server context and every running object, and answers for the classes and
// running objects of other processes that this process does not hold.
#include "platform/com/Unknown.h"

class LocalServerBridge {
public:
    // On the registering thread, which owns the object from then on.
    virtual void ClassRegistered(DWORD cookie, REFCLSID clsid, IUnknown* classObject) = 0;
    virtual void ClassRevoked(DWORD cookie) = 0;
    virtual void RunningObjectRegistered(DWORD cookie, REFCLSID clsid, IUnknown* object) = 0;
    virtual void RunningObjectRevoked(DWORD cookie) = 0;
    // A new object of a class another process serves; REGDB_E_CLASSNOTREG when none does.
    virtual HRESULT CreateRemoteInstance(REFCLSID clsid, REFIID riid, void** object) = 0;
    // Another process's running object of the class; MK_E_UNAVAILABLE when none is.
    virtual HRESULT GetRemoteRunningObject(REFCLSID clsid, IUnknown** object) = 0;

protected:
    ~LocalServerBridge() = default;
};

// Installs the bridge (null removes it); the bridge outlives its installation.
void SetLocalServerBridge(LocalServerBridge* bridge);
// The installed bridge, or null.
LocalServerBridge* GetLocalServerBridge();
