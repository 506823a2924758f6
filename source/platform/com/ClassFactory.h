#pragma once
// Class factories and the in-process class table behind CoCreateInstance.
#include "platform/com/ComObject.h"
#include "platform/com/Unknown.h"

struct IClassFactory : IUnknown {
    static constexpr GUID Iid = MakeGuid("00000001-0000-0000-C000-000000000046");

    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;
};

inline constexpr IID IID_IClassFactory = IClassFactory::Iid;

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER;

constexpr DWORD REGCLS_SINGLEUSE = 0;
constexpr DWORD REGCLS_MULTIPLEUSE = 1;

// Creates T (default-constructed, through MakeComObject) for each CreateInstance;
// aggregation is refused with CLASS_E_NOAGGREGATION.
template <class T>
class ClassFactory : public ComObject<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        ComPtr<T> instance = MakeComObject<T>();
        if (!instance)
            return E_OUTOFMEMORY;
        return instance->QueryInterface(riid, object);
    }

    HRESULT LockServer(BOOL) override { return S_OK; }
};

// The entry point a plug-in exports as DllGetClassObject: the class object of clsid,
// asked for riid; CLASS_E_CLASSNOTAVAILABLE for a class the plug-in does not serve.
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID clsid, REFIID riid, void** object);

// Adds a class object (normally an IClassFactory) to the process's class table; the
// table holds a reference until CoRevokeClassObject(cookie). Context and flags are
// accepted: every class here is in-process and serves any number of instances.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD context, DWORD flags, DWORD* cookie);
// CO_E_OBJNOTREG for an unknown cookie.
HRESULT CoRevokeClassObject(DWORD cookie);
// The class object registered for clsid (the latest registration), asked for riid;
// REGDB_E_CLASSNOTREG when none is.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID riid, void** object);
// CoGetClassObject for IClassFactory, then CreateInstance.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);

// The class a programmatic identifier ("javascript") names, compared without regard to
// the case of ASCII letters; CO_E_CLASSSTRING when none is registered.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
// Adds or replaces the class of a programmatic identifier.
HRESULT RegisterProgID(LPCOLESTR progId, REFCLSID clsid);
