/*
 * Creates COM objects out of process for administrators and in process for anyone.
 */
#include "common/ElevatedObjects.h"

#include "common/SystemQueries.h"
#include "platform/com/ClassFactory.h"

HRESULT CoCreateInstanceElevated(HWND, REFCLSID clsid, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Checked after *object is cleared, so a refused caller holds a null pointer and not a stale
    // one.
    if (!IsUserAdminOrElevated())
        return CO_E_ELEVATION_DISABLED;
    return CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, iid, object);
}

HRESULT CreateObjectWithHelperModule(REFCLSID clsid, REFIID iid, void** object)
{
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, iid, object);
}
