#include "LumaroMediaScan/MediaDataRecord.h"
#include "LumaroMediaScan/ScanSession.h"
#include "LumaroMediaScan/ScanTimes.h"
#include "LumaroMediaScan/StoreObjects.h"
#include "common/MediaFileTypes.h"
#include "common/TraceLog.h"
#include "common/UrlScheme.h"
#include "common/sqlite/TransactionGuard.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/MediaInfoProperties.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/StoreResult.h"
#include "medialib/store/paths/PathSplit.h"

#include <new>

namespace {

constexpr std::wstring_view kPlaylistClass = L"object.container.playlistContainer";
constexpr std::wstring_view kMovieSetClass = L"object.container.movieSet";

// The folder object the file goes under, created with the missing folders above it.
HRESULT GetParentFolderObject(MediaStore& store, const std::wstring& path, std::int64_t* folderId)
{
    std::wstring folder;
    if (!ParentFolder(path, folder))
        return E_INVALIDARG;
    *folderId = -1;
    return store.GetOrCreateFolderObject(folder, FALSE, folderId);
}

// The entry text a child was written from: its stub path, or the address of a web
// entry, which is written as an item with that "res" and no stub.
std::wstring_view EntryTextOf(const MediaObject& child)
{
    const std::wstring_view stub = child.GetElementValue(L"upnp:lmrstub", L"");
    if (!stub.empty())
        return stub;
    const std::wstring_view address = child.GetElementValue(L"res", L"");
    return IsNetworkUrl(address) ? address : std::wstring_view();
}

// Whether the playlist's children are the entries as they stand: one each, in order,
// with exactly the entry's text (on Linux a path differing in case names another
// file).
bool ChildrenMatchEntries(const MediaObjectList& children, const std::vector<PlaylistEntry>& entries)
{
    if (children.size() != entries.size())
        return false;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (EntryTextOf(*children[i]) != entries[i].path)
            return false;
    }
    return true;
}

// A web address becomes a video item on that address; anything else a stub that the
// player resolves when it plays the list.
HRESULT WritePlaylistEntry(MediaStore& store, std::int64_t playlistId, const PlaylistEntry& entry)
{
    MediaObject item;
    item.name.SetText(L"item");
    HRESULT hr = S_OK;
    if (IsNetworkUrl(entry.path)) {
        item.upnpClass.SetText(L"object.item.videoItem");
        hr = item.AddElement(MakeInfoElement(L"dc:title", entry.path));
        if (SUCCEEDED(hr))
            hr = item.AddElement(MakeInfoElement(L"res", entry.path));
    } else {
        item.upnpClass.SetText(L"object.item.playlistItemStub");
        hr = item.AddElement(MakeInfoElement(L"upnp:lmrstub", entry.path));
    }
    std::int64_t id = -1;
    return SUCCEEDED(hr) ? store.ImportDidl(playlistId, nullptr, &item, &id) : hr;
}

HRESULT DestroyChildren(MediaStore& store, const MediaObjectList& children)
{
    for (const auto& child : children) {
        const std::int64_t id = child->objectId.id;
        if (const HRESULT hr = store.DestroyObject(&id, L"", FALSE, nullptr); FAILED(hr))
            return hr;
    }
    return S_OK;
}

} // namespace

HRESULT ScanSession::ImportFile(MediaInfo& info, const SideCarValues* sideCar, int lookupFlag, int setNumber)
{
    if (info.resource.path.empty())
        return S_OK;
    MediaStore* store = nullptr;
    HRESULT hr = GetMediaStoreByIndex(kStoreIndex, &store);
    if (SUCCEEDED(hr)) {
        try {
            hr = info.resource.kind == stypePlaylist ? ImportPlaylist(*store, info, lookupFlag, setNumber)
                                                     : ImportMedia(*store, info, sideCar, lookupFlag, setNumber);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
    }
    GetTraceLog().Error1(hr, L"Failed to import the file", info.resource.path.c_str());
    // Inside a batch the failed import's writes are not rolled back on their own.
    fileBatchFailed_ = fileBatchFailed_ || FAILED(hr);
    if (queue_)
        queue_->SetImportedFilename(info.resource.path);
    return hr;
}

HRESULT ScanSession::ImportPlaylist(MediaStore& store, MediaInfo& info, int lookupFlag, int setNumber)
{
    TransactionGuard transaction(&store);
    HRESULT hr = transaction.Begin();
    if (FAILED(hr))
        return hr;
    const std::wstring_view className = info.movieSet ? kMovieSetClass : kPlaylistClass;
    std::int64_t playlistId = info.objectId;
    bool writeEntries = false;
    if (playlistId == -1) {
        if (info.playlistEntries.empty())
            return transaction.Commit();
        std::int64_t folderId = -1;
        if (FAILED(hr = GetParentFolderObject(store, info.resource.path, &folderId)))
            return hr;
        if (folderId == -1)
            return transaction.Commit();
        MediaObject playlist;
        playlist.SetContainer(true);
        playlist.name.SetText(L"container");
        playlist.upnpClass.SetText(className);
        if (FAILED(hr = MediaInfo::ApplyToObject(playlist, info, lookupFlag, setNumber))
            || FAILED(hr = store.ImportDidl(folderId, nullptr, &playlist, &playlistId)))
            return hr;
        writeEntries = true;
    } else {
        // An object of another class at the playlist's path is not ours to rewrite.
        if (info.objectClass != kPlaylistClass && info.objectClass != kMovieSetClass)
            return transaction.Commit();
        if (FAILED(hr = MediaObject::UpdateFromInfo(&store, nullptr, info, lookupFlag, className, 1, -1)))
            return hr;
        MediaObjectList children;
        if (FAILED(hr = ListChildObjects(store, playlistId, &children)))
            return hr;
        if (!ChildrenMatchEntries(children, info.playlistEntries)) {
            if (FAILED(hr = DestroyChildren(store, children)))
                return hr;
            writeEntries = true;
        }
    }
    if (writeEntries) {
        for (const PlaylistEntry& entry : info.playlistEntries) {
            if (FAILED(hr = WritePlaylistEntry(store, playlistId, entry)))
                return hr;
        }
    }
    return transaction.Commit();
}

HRESULT ScanSession::ImportMedia(MediaStore& store, MediaInfo& info, const SideCarValues* sideCar, int lookupFlag,
                                 int setNumber)
{
    TransactionGuard transaction(&store);
    HRESULT hr = transaction.Begin();
    if (FAILED(hr))
        return hr;
    const std::wstring className(MediaInfo::ResolveClass(info));
    const bool existed = info.objectId != -1;
    std::int64_t objectId = info.objectId;
    if (!existed) {
        std::int64_t folderId = -1;
        if (FAILED(hr = GetParentFolderObject(store, info.resource.path, &folderId)))
            return hr;
        MediaObject item;
        item.name.SetText(L"item");
        item.upnpClass.SetText(className);
        if (FAILED(hr = MediaInfo::ApplyToObject(item, info, lookupFlag, setNumber))
            || FAILED(hr = item.AddElement(MakeInfoElement(L"upnp:lmrtimeadd", FormatLocalTimeNow())))
            || FAILED(hr = store.ImportDidl(folderId, nullptr, &item, &objectId)))
            return hr;
    } else if (FAILED(hr = MediaObject::UpdateFromInfo(&store, nullptr, info, lookupFlag, className, 1, setNumber))) {
        return hr;
    }

    // A cover is the item's art, not a picture of its own.
    const std::wstring& picture = info.artResource.path;
    if (!picture.empty() && !info.artResource.inImageCache && !HasUrlScheme(picture) && picture != info.resource.path
        && FAILED(hr = store.RemoveObjectsUnderPath(picture)))
        return hr;

    if (existed && !deviceIdentity_.empty() && sideCar) {
        hr = WriteMediaDataRecord(store, MakeMediaId(deviceIdentity_, objectId), info.resource.kind, *sideCar);
        GetTraceLog().Error1(hr, L"Failed to write the media data of the file", info.resource.path.c_str());
        // Without the "Media Data" container there is nowhere to keep the record; the
        // file's own refresh still counts.
        if (FAILED(hr) && hr != STORE_E_NO_SUCH_CONTAINER)
            return hr;
    }
    return transaction.Commit();
}
