/*
 * Keeps a mutex-guarded list of running objects and tells the installed bridge as entries come and
 * go. Lookups search this list first; only GetActiveObject goes on to the bridge. Bridge calls are
 * made outside the table's lock, so a bridge may call back into the table.
 */
#include "platform/com/RunningObjectTable.h"

#include "platform/com/ComPtr.h"
#include "platform/com/LocalServerBridge.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

struct RunningEntry {
    CLSID clsid;
    DWORD cookie;
    ComPtr<IUnknown> object;
};

class RunningTable {
public:
    static RunningTable& Instance()
    {
        static RunningTable table;
        return table;
    }

    DWORD Add(REFCLSID clsid, IUnknown* object)
    {
        std::lock_guard lock(mutex_);
        // Cookies count up from 1 across all classes.
        const DWORD cookie = ++lastCookie_;
        entries_.push_back({clsid, cookie, ComPtr<IUnknown>(object)});
        return cookie;
    }

    // The entry's reference, released by the caller outside the lock (an object's
    // destructor may use the table); empty for an unknown cookie.
    ComPtr<IUnknown> Remove(DWORD cookie)
    {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->cookie == cookie) {
                // Moved out first, so that erasing the entry does not release the object while the
                // mutex is held.
                ComPtr<IUnknown> removed = std::move(it->object);
                entries_.erase(it);
                return removed;
            }
        }
        return {};
    }

    ComPtr<IUnknown> Find(REFCLSID clsid)
    {
        std::lock_guard lock(mutex_);
        // Newest first, which is how a later entry hides an earlier one. The returned copy takes
        // its own reference under the lock, so a revoke on another thread cannot free the object
        // meanwhile.
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
            if (it->clsid == clsid)
                return it->object;
        }
        return {};
    }

private:
    std::mutex mutex_;
    DWORD lastCookie_ = 0;
    std::vector<RunningEntry> entries_;
};

}

HRESULT RegisterRunningObject(REFCLSID clsid, IUnknown* object, DWORD flags, DWORD* cookie)
{
    if (object == nullptr || cookie == nullptr)
        return E_POINTER;
    *cookie = 0;
    if (flags != ROTFLAGS_REGISTRATIONKEEPSALIVE)
        return E_INVALIDARG;
    *cookie = RunningTable::Instance().Add(clsid, object);
    if (LocalServerBridge* bridge = GetLocalServerBridge())
        bridge->RunningObjectRegistered(*cookie, clsid, object);
    return S_OK;
}

HRESULT RevokeRunningObject(DWORD cookie)
{
    // Told before the removal, while the table still holds its reference, and even for a cookie
    // the table does not know.
    if (LocalServerBridge* bridge = GetLocalServerBridge())
        bridge->RunningObjectRevoked(cookie);
    // The returned pointer is a temporary, so the table's reference is released at the end of this
    // statement, after Remove has unlocked.
    return RunningTable::Instance().Remove(cookie) ? S_OK : E_INVALIDARG;
}

HRESULT GetRunningObject(REFCLSID clsid, IUnknown** object)
{
    if (object == nullptr)
        return E_POINTER;
    ComPtr<IUnknown> found = RunningTable::Instance().Find(clsid);
    *object = found.Detach();
    return *object != nullptr ? S_OK : MK_E_UNAVAILABLE;
}

HRESULT GetActiveObject(REFCLSID clsid, void*, IUnknown** object)
{
    const HRESULT hr = GetRunningObject(clsid, object);
    // Success and E_POINTER return at once; only a class not found here is worth asking other
    // processes for.
    if (hr != MK_E_UNAVAILABLE)
        return hr;
    LocalServerBridge* bridge = GetLocalServerBridge();
    return bridge != nullptr ? bridge->GetRemoteRunningObject(clsid, object) : hr;
}
