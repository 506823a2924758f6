// The picture the user dropped, stored as the cover art of a library item: which items
// take one, and what the cover-art writer is told for each class.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/input/InputRouter.h"
#include "common/Folders.h"
#include "idl/ItemSource.h"
#include "medialib/didl/MediaClass.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/metadata/CoverArt.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "platform/shell/DroppedData.h"

#include <string_view>
#include <vector>

namespace {

// The library's store index.
constexpr int kDroppedCoverStore = 0;

// The writer's arguments for an object of a class; false for a class that takes none.
bool CoverArgumentsFor(const MediaObject& object, DroppedCoverRequest* request)
{
    const std::wstring_view objectClass = object.upnpClass.GetText();
    if (MediaClass::IsPrefixOf(objectClass, L"object.item.videoItem") || objectClass == L"object.container.movieSet") {
        request->kind = -1;
        request->asRes = true;
        return true;
    }
    if (MediaClass::IsPrefixOf(objectClass, L"object.item.audioItem")) {
        const std::wstring_view album = object.GetElementValue(L"upnp:album", L"");
        if (album.empty()) {
            request->kind = -1;
            request->asRes = true;
            return true;
        }
        request->name = album;
        MediaObject::CollectArtists(object, request->artists);
        request->hasArtists = true;
        request->kind = 11;
        request->asRes = false;
        return true;
    }
    if (objectClass == L"object.container.dvd") {
        request->name = object.GetElementValue(L"dc:title", L"");
        request->kind = 15;
        request->asRes = true;
        return true;
    }
    if (objectClass == L"object.container.cd" || objectClass == L"object.container.album.musicAlbum") {
        request->name = object.GetElementValue(L"dc:title", L"");
        MediaObject::CollectArtists(object, request->artists);
        request->hasArtists = true;
        request->kind = 11;
        request->asRes = objectClass == L"object.container.cd";
        return true;
    }
    return false;
}

// Whether the item's object may take dropped art: an object of a server only when the
// server is on this machine and the object is not restricted, one without a server only
// as a DVD or a CD; never an object without an identifier.
bool TakesDroppedCover(const MediaObject& object, IUpnpServiceClient* origin)
{
    if (object.objectId.id == -1)
        return false;
    if (origin) {
        BOOL onThisMachine = FALSE;
        return SUCCEEDED(origin->IsOnThisMachine(&onThisMachine)) && onThisMachine && !object.IsRestricted();
    }
    const std::wstring_view objectClass = object.upnpClass.GetText();
    return objectClass == L"object.container.dvd" || objectClass == L"object.container.cd";
}

} // namespace

HRESULT InputRouter::SetDroppedCoverArt(IDispatch* pItem)
{
    // The picture: the dropped bitmap, else the first dropped file.
    ComPtr<IStream> picture;
    if (droppedBitmap_) {
        picture = droppedBitmap_;
        picture->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    } else if (droppedData_) {
        std::vector<std::wstring> files;
        if (SUCCEEDED(GetDroppedFiles(droppedData_.Get(), &files)) && !files.empty())
            SHCreateStreamOnFileW(files.front().c_str(), STGM_READ, picture.GetAddressOf());
    }

    ComPtr<IItemSource> source;
    if (!pItem || FAILED(pItem->QueryInterface(IItemSource::Iid, reinterpret_cast<void**>(source.GetAddressOf()))))
        return S_OK;
    MediaObject* object = nullptr;
    ComPtr<IUpnpServiceClient> origin;
    if (FAILED(source->GetObject(&object, origin.GetAddressOf())) || !object
        || !TakesDroppedCover(*object, origin.Get()))
        return S_OK;
    DroppedCoverRequest request;
    if (!CoverArgumentsFor(*object, &request))
        return S_OK;
    request.picture = picture.Get();
    request.artFolder = GetCommonDataFolder() + L"Images/";
    request.store = GetMediaStore(kDroppedCoverStore);
    request.imageCache = ImageCache::ForCurrentThread();
    if (engine_.Hooks().setDroppedCover)
        return engine_.Hooks().setDroppedCover(*object, request);
    return CoverArt::SetDroppedCover(*object, request.name, request.hasArtists ? &request.artists : nullptr,
                                     request.kind, request.asRes, request.picture, request.artFolder, request.store,
                                     request.imageCache);
}
