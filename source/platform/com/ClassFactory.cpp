/*
 * Keeps two process-wide tables, class objects by CLSID and CLSIDs by programmatic identifier,
 * each under its own mutex, and answers lookup and creation calls from them. CoCreateInstance gets
 * the factory through CoGetClassObject and turns to the LocalServerBridge when that reports the
 * class as not registered. Lookups hand out a reference or a copy, so QueryInterface and
 * CreateInstance run after the table's lock has been released.
 */
#include "platform/com/ClassFactory.h"

#include "platform/com/AsciiCase.h"
#include "platform/com/LocalServerBridge.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {
struct Registration {
    CLSID clsid;
    DWORD cookie;
    ComPtr<IUnknown> classObject;
};

class ClassTable {
public:
    static ClassTable& Instance()
    {
        static ClassTable table;
        return table;
    }

    DWORD Add(REFCLSID clsid, IUnknown* classObject)
    {
        std::lock_guard lock(mutex_);
        // Incremented before use, so the first cookie is 1, and 0 is not handed out unless the
        // counter wraps.
        DWORD cookie = ++lastCookie_;
        registrations_.push_back({clsid, cookie, ComPtr<IUnknown>(classObject)});
        return cookie;
    }

    // Hands back the registration's reference (empty for an unknown cookie), so that it
    // is released outside the lock: a class object's destructor may call into the table.
    ComPtr<IUnknown> Remove(DWORD cookie)
    {
        std::lock_guard lock(mutex_);
        for (auto it = registrations_.begin(); it != registrations_.end(); ++it) {
            if (it->cookie == cookie) {
                // Moved out before the erase, which then destroys or shifts over an empty pointer
                // and releases nothing under the lock.
                ComPtr<IUnknown> removed = std::move(it->classObject);
                registrations_.erase(it);
                return removed;
            }
        }
        return nullptr;
    }

    ComPtr<IUnknown> Find(REFCLSID clsid)
    {
        std::lock_guard lock(mutex_);
        // Searched from the newest entry: with one class registered under cookies 1 and 2, the
        // second answers, and once it is revoked the first answers again. The returned pointer has
        // its own reference, so a Remove on another thread cannot destroy the object while the
        // caller uses it.
        for (auto it = registrations_.rbegin(); it != registrations_.rend(); ++it)
            if (it->clsid == clsid)
                return it->classObject;
        return nullptr;
    }

private:
    std::mutex mutex_;
    std::vector<Registration> registrations_;
    DWORD lastCookie_ = 0;
};
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD context, DWORD, DWORD* cookie)
{
    if (!classObject || !cookie)
        return E_INVALIDARG;
    *cookie = ClassTable::Instance().Add(clsid, classObject);
    if ((context & CLSCTX_LOCAL_SERVER) != 0) {
        if (LocalServerBridge* bridge = GetLocalServerBridge())
            bridge->ClassRegistered(*cookie, clsid, classObject);
    }
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie)
{
    // The bridge is told before the table gives up its reference, and for each cookie passed in,
    // whether or not the class was registered with CLSCTX_LOCAL_SERVER or the cookie is known.
    if (LocalServerBridge* bridge = GetLocalServerBridge())
        bridge->ClassRevoked(cookie);
    // The returned temporary lasts until the end of this statement, so the table's reference is
    // released here, after Remove has unlocked.
    return ClassTable::Instance().Remove(cookie) ? S_OK : CO_E_OBJNOTREG;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD, void*, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    ComPtr<IUnknown> classObject = ClassTable::Instance().Find(clsid);
    if (!classObject)
        return REGDB_E_CLASSNOTREG;
    return classObject->QueryInterface(riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    ComPtr<IClassFactory> factory;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    // Other failures, such as a class object without IClassFactory, are returned as they are. A
    // request with an outer object stays in this process, since CreateRemoteInstance has no
    // parameter for it. With no bridge installed, REGDB_E_CLASSNOTREG falls through to the check
    // below.
    if (hr == REGDB_E_CLASSNOTREG && (context & CLSCTX_LOCAL_SERVER) != 0 && outer == nullptr) {
        if (LocalServerBridge* bridge = GetLocalServerBridge())
            return bridge->CreateRemoteInstance(clsid, riid, object);
    }
    if (FAILED(hr))
        return hr;
    return factory->CreateInstance(outer, riid, object);
}

namespace {
class ProgIdTable {
public:
    static ProgIdTable& Instance()
    {
        static ProgIdTable table;
        return table;
    }

    void Set(std::wstring_view progId, REFCLSID clsid)
    {
        std::lock_guard lock(mutex_);
        for (auto& entry : entries_) {
            // A match in any ASCII case is replaced in place, so an identifier has one entry,
            // which keeps the spelling it was first registered with.
            if (EqualsIgnoringAsciiCase<wchar_t>(entry.first, progId)) {
                entry.second = clsid;
                return;
            }
        }
        entries_.emplace_back(std::wstring(progId), clsid);
    }

    bool Find(std::wstring_view progId, CLSID* clsid)
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_) {
            if (EqualsIgnoringAsciiCase<wchar_t>(entry.first, progId)) {
                *clsid = entry.second;
                return true;
            }
        }
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::wstring, CLSID>> entries_;
};
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid)
{
    if (!progId || !clsid)
        return E_INVALIDARG;
    *clsid = CLSID_NULL;
    // Find writes only on a match, so after CO_E_CLASSSTRING the caller reads CLSID_NULL.
    return ProgIdTable::Instance().Find(progId, clsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT RegisterProgID(LPCOLESTR progId, REFCLSID clsid)
{
    if (!progId || !*progId)
        return E_INVALIDARG;
    ProgIdTable::Instance().Set(progId, clsid);
    return S_OK;
}
