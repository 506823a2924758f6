/*
 * Turns sharing on or off for predefined store containers and for the media server service, and
 * reports both states. The user-data and all-media methods differ only in the container numbers
 * they pass to two helpers, which look each number up in the scripting store. The UPnP pair leaves
 * the store alone: one asks for the server's published state, the other goes through a
 * MachineComponent made for the call.
 */
#include "Lumaro/library/AppObject.h"

#include "Lumaro/library/folders/MachineComponent.h"
#include "medialib/scripting/LumaroDatabase.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/MediaStoreRegistry.h"

// Sharing the library's parts and the media server with other devices.

namespace {

constexpr int kAllMedia = 2;
// Extended Playlists, Bookmarks, QANs, Media Data.
constexpr int kUserDataContainers[] = {6, 8, 9, 10};

HRESULT ShareContainers(std::span<const int> numbers, VARIANT_BOOL share)
{
    MediaStore* store = GetMediaStore(kScriptingStoreIndex);
    if (!store)
        return E_FAIL;
    for (const int number : numbers) {
        const std::int64_t id = store->GetPredefinedContainerId(number);
        // An id of -1 marks a number without a container in this store; it is passed over and the
        // rest are still handled.
        if (id != -1)
            store->SetSharingMode(id, share != VARIANT_FALSE);
    }
    return S_OK;
}

HRESULT IsAnyShared(std::span<const int> numbers, VARIANT_BOOL* shared)
{
    if (!shared)
        return E_POINTER;
    *shared = VARIANT_FALSE;
    MediaStore* store = GetMediaStore(kScriptingStoreIndex);
    if (!store)
        return E_FAIL;
    // Stops at the first shared container, so true means at least one, not all. With only 8
    // shared, 6 is looked up, 8 ends the loop, and 9 and 10 are not asked.
    for (const int number : numbers) {
        const std::int64_t id = store->GetPredefinedContainerId(number);
        BOOL isShared = FALSE;
        if (id != -1 && SUCCEEDED(store->IsObjectShared(id, &isShared)) && isShared) {
            *shared = VARIANT_TRUE;
            break;
        }
    }
    return S_OK;
}

} // namespace

HRESULT AppObject::ShareUserData(VARIANT_BOOL fShare)
{
    return ShareContainers(kUserDataContainers, fShare);
}

HRESULT AppObject::IsUserDataShared(VARIANT_BOOL* pfShare)
{
    return IsAnyShared(kUserDataContainers, pfShare);
}

HRESULT AppObject::ShareAllMedia(VARIANT_BOOL fShare)
{
    return ShareContainers(std::span(&kAllMedia, 1), fShare);
}

HRESULT AppObject::IsAllMediaShared(VARIANT_BOOL* pfShare)
{
    return IsAnyShared(std::span(&kAllMedia, 1), pfShare);
}

HRESULT AppObject::IsUPnPEnabled(VARIANT_BOOL* pf)
{
    if (!pf)
        return E_POINTER;
    *pf = IsMediaServerRunning() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT AppObject::EnableUPnP(VARIANT_BOOL f)
{
    if (ComPtr<MachineComponent> component = MakeComObject<MachineComponent>())
        component->SetMediaServerEnabled(f != VARIANT_FALSE);
    return S_OK;
}
