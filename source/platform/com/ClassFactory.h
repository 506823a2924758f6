#pragma once
// Class factories and the in-process class table behind CoCreateInstance.
#include "platform/com/ComObject.h"
#include "platform/com/Unknown.h"

#include <atomic>
#include <new>
#include <type_traits>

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

// The lock count of one in-process module: its live objects and its class objects'
// LockServer locks, which DllCanUnloadNow answers from. Module is a type of the module's
// own; a module compiled with hidden visibility keeps its instantiation, and so its
// count, to itself whether the layers below it are linked shared or static.
template <class Module>
class ModuleLock {
public:
    static void Lock() { count_.fetch_add(1, std::memory_order_relaxed); }
    static void Unlock() { count_.fetch_sub(1, std::memory_order_acq_rel); }
    static bool IsLocked() { return count_.load(std::memory_order_acquire) != 0; }

private:
    static inline std::atomic<LONG> count_{0};
};

// Holds its module's lock for as long as it lives: a member of every object the module
// hands out.
template <class Module>
class ModuleObjectLock {
public:
    ModuleObjectLock() { ModuleLock<Module>::Lock(); }
    ModuleObjectLock(const ModuleObjectLock&) = delete;
    ModuleObjectLock& operator=(const ModuleObjectLock&) = delete;
    ~ModuleObjectLock() { ModuleLock<Module>::Unlock(); }
};

// The class object of a class of Module: LockServer counts in Module's lock count; with
// the default void it only succeeds.
template <class Module = void>
class ModuleClassFactory : public ComObject<IClassFactory> {
public:
    HRESULT LockServer(BOOL lock) override
    {
        if constexpr (!std::is_void_v<Module>) {
            if (lock)
                ModuleLock<Module>::Lock();
            else
                ModuleLock<Module>::Unlock();
        }
        return S_OK;
    }
};

// Creates T (default-constructed, through MakeComObject) for each CreateInstance;
// aggregation is refused with CLASS_E_NOAGGREGATION.
template <class T, class Module = void>
class ClassFactory : public ModuleClassFactory<Module> {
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
};

// The class object of a class that may also be created as the inner object of an
// aggregate: T is constructed with the outer unknown (null when created alone) and
// answers its inner, non-delegating unknown through Inner(). An aggregating caller must
// ask for IUnknown, else CLASS_E_NOAGGREGATION.
template <class T, class Module = void>
class AggregatingClassFactory : public ModuleClassFactory<Module> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer && riid != IUnknown::Iid)
            return CLASS_E_NOAGGREGATION;
        T* instance = new (std::nothrow) T(outer);
        if (!instance)
            return E_OUTOFMEMORY;
        IUnknown* inner = instance->Inner();
        inner->AddRef();
        HRESULT hr = inner->QueryInterface(riid, object);
        inner->Release();
        return hr;
    }
};

// The entry point a plug-in exports as DllGetClassObject: the class object of clsid,
// asked for riid; CLASS_E_CLASSNOTAVAILABLE for a class the plug-in does not serve.
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID clsid, REFIID riid, void** object);

// Adds a class object (normally an IClassFactory) to the process's class table; the
// table holds a reference until CoRevokeClassObject(cookie). Every class serves any
// number of instances; one registered with CLSCTX_LOCAL_SERVER is also offered to other
// processes through the installed LocalServerBridge, owned by the registering thread.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD context, DWORD flags, DWORD* cookie);
// CO_E_OBJNOTREG for an unknown cookie.
HRESULT CoRevokeClassObject(DWORD cookie);
// The class object registered for clsid (the latest registration), asked for riid;
// REGDB_E_CLASSNOTREG when none is.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID riid, void** object);
// CoGetClassObject for IClassFactory, then CreateInstance; a class this process does not
// hold is asked of other processes through the LocalServerBridge when the context has
// CLSCTX_LOCAL_SERVER.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);

// The class a programmatic identifier ("javascript") names, compared without regard to
// the case of ASCII letters; CO_E_CLASSSTRING when none is registered.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
// Adds or replaces the class of a programmatic identifier.
HRESULT RegisterProgID(LPCOLESTR progId, REFCLSID clsid);
