/*
 * Replaces an object's picture in the store or in memory. Both ways take the same two steps:
 * remove the old elements, then add the one that MakeArtElement builds from the art, if it builds
 * one. The store way wraps the steps in a transaction, so that the removal is not committed
 * without the addition.
 */
#include <new>

#include "common/sqlite/TransactionGuard.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/metadata/AlbumArt.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/MediaInfoProperties.h"
#include "medialib/store/MediaStore.h"

namespace {

HRESULT MakeArtElement(const ResourceInfo& art, bool asRes, std::unique_ptr<MediaElement>* element)
{
    if (asRes)
        return MediaInfo::BuildResAttributes(art, true, element);
    *element = art.path.empty() ? nullptr : MakeInfoElement(kAlbumArtName, art.path);
    return S_OK;
}

HRESULT SetInStore(MediaStore& store, std::int64_t objectId, const ResourceInfo& art, bool asRes)
{
    TransactionGuard guard(&store);
    HRESULT hr = guard.Begin();
    if (FAILED(hr))
        return hr;
    // Set by the removal when locked values remain; for an album art URI nothing is then added
    // beside them, while a "res" is added regardless.
    BOOL allLocked = FALSE;
    hr = asRes ? store.RemoveNamedProperties(objectId, L"res", TRUE, FALSE, &allLocked)
               : store.RemoveNamedProperties(objectId, kAlbumArtName, FALSE, FALSE, &allLocked);
    std::unique_ptr<MediaElement> element;
    if (SUCCEEDED(hr))
        hr = MakeArtElement(art, asRes, &element);
    if (SUCCEEDED(hr) && element && !(allLocked && !asRes)) {
        // The old elements are gone already, so the null in none is paired with the new one.
        MediaElement* none = nullptr;
        MediaElement* added = element.get();
        hr = store.UpdateObject(&objectId, nullptr, true, false, &none, &added, 1);
    }
    return SUCCEEDED(hr) ? guard.Commit() : hr;
}

HRESULT SetInMemory(MediaObject& object, const ResourceInfo& art, bool asRes)
{
    BOOL locked = FALSE;
    if (asRes)
        MediaObject::RemoveElementsByName(object, L"res", true, &locked);
    else
        MediaObject::RemoveUnlockedElements(object, kAlbumArtName, &locked);
    std::unique_ptr<MediaElement> element;
    const HRESULT hr = MakeArtElement(art, asRes, &element);
    // A locked art URI stays as it is, and the call still reports success.
    if (FAILED(hr) || !element || (locked && !asRes))
        return hr;
    return object.AddElement(std::move(element));
}

} // namespace

HRESULT AlbumArt::SetAlbumArtUri(MediaStore* store, MediaObject* object, std::int64_t objectId, const ResourceInfo& art,
                                 bool asRes)
{
    try {
        // The store takes precedence when both are given; with neither the call is refused.
        if (store)
            return SetInStore(*store, objectId, art, asRes);
        return object ? SetInMemory(*object, art, asRes) : E_INVALIDARG;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
