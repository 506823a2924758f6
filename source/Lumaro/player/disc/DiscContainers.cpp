// The disc lookup's library side: finding a disc's container by its "upnp:toc",
// writing the CD and DVD containers the lookup's results describe, and writing an
// item's completed metadata.
#include "Lumaro/player/disc/DiscId.h"
#include "Lumaro/player/disc/DiscInfo.h"
#include "common/LocalTime.h"
#include "common/TraceLog.h"
#include "common/UpnpValue.h"
#include "common/sqlite/TransactionGuard.h"
#include "medialib/art/FolderArt.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/metadata/AlbumArt.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/TagText.h"
#include "medialib/store/MediaStoreRegistry.h"

namespace {

// The text is only a view, so the string behind it must stay alive until AddDiscElements returns.
// Callers therefore pass fields of the record or strings they hold in named variables.
struct DiscElement {
    const wchar_t* name;
    std::wstring_view text;
};

// Appends each element whose text is not empty, in order; the first failure.
HRESULT AddDiscElements(MediaObject& object, std::initializer_list<DiscElement> elements)
{
    for (const DiscElement& element : elements) {
        // An empty field is left out rather than written as an empty element, so a record without
        // a genre gives an object with no "upnp:genre".
        if (element.text.empty())
            continue;
        if (const HRESULT hr = object.AddTextElement(element.name, element.text); FAILED(hr))
            return hr;
    }
    return S_OK;
}

std::unique_ptr<MediaObject> NewDiscObject(const wchar_t* upnpClass, bool container)
{
    auto object = std::make_unique<MediaObject>();
    // The element name and the container flag come from the same argument, so the two agree.
    object->name.SetText(container ? L"container" : L"item");
    object->upnpClass.SetText(upnpClass);
    object->SetContainer(container);
    return object;
}

HRESULT AddArtists(MediaObject& object, const std::vector<std::wstring>& artists)
{
    for (const std::wstring& artist : artists)
        if (const HRESULT hr = AddDiscElements(object, {{L"upnp:artist", artist}}); FAILED(hr))
            return hr;
    return S_OK;
}

// The album's cover cached in the art folder, typed and sized; empty path when none.
ResourceInfo CachedCdArt(const std::wstring& imagesFolder, const CdDiscRecord& record,
                         const std::vector<std::wstring>& artists)
{
    ResourceInfo art;
    std::wstring path;
    // This only searches the art folder and downloads nothing. FetchCdArt stores a cover under the
    // same album and artists, so both sides must use the record's names in the same form.
    if (FolderArt::FindForFile(imagesFolder, artMusicAlbum, record.album, &artists, true, path)) {
        art.path = std::move(path);
        art.ResolveTypeAndSize();
    }
    return art;
}

// The "object.item.cdtrack" of track number (from 1).
std::unique_ptr<MediaObject> CdTrackObject(const CdDiscRecord& record, const std::vector<std::wstring>& artists,
                                           const std::wstring& toc, const std::wstring& artPath, int number)
{
    // The number must lie in 1..tracks.size() and is not checked here; the loop in
    // BuildCdContainer keeps to that range.
    const CdTrackEntry& track = record.tracks[static_cast<std::size_t>(number - 1)];
    auto object = NewDiscObject(L"object.item.cdtrack", false);
    const std::wstring numberText = std::to_wstring(number);
    // Track lengths are in frames, 75 to the second, and the duration is passed in units of 100
    // ns. A track of 15000 frames gives 15000 * 10000000 / 75 = 2000000000, which is 200 seconds.
    // The cast comes first because the product does not fit in 32 bits.
    const std::wstring runningTime = UpnpValue::FormatDuration(static_cast<LONGLONG>(track.length) * 10000000 / 75);
    HRESULT hr = AddDiscElements(*object,
                                 {{L"dc:title", track.title},
                                  {L"upnp:album", record.album},
                                  {L"upnp:genre", record.genre},
                                  {L"dc:date", record.date},
                                  {L"upnp:albumArtURI", artPath},
                                  {L"upnp:toc", toc},
                                  {L"upnp:originalTrackNumber", numberText},
                                  {L"upnp:lmrrunningTime", runningTime}});
    if (SUCCEEDED(hr))
        hr = AddArtists(*object, artists);
    // A failure of any element becomes null, which BuildCdContainer turns into E_OUTOFMEMORY to
    // stop its import.
    return SUCCEEDED(hr) ? std::move(object) : nullptr;
}

} // namespace

// Reports three things apart: whether the library could be asked (searched), which object matched,
// and whether that object still needs a lookup. A missing store or a failed search leaves searched
// as it was; a completed search without a match sets it.
DiscInfo::LibraryMatch DiscInfo::FindDiscInLibrary(const std::wstring& key, bool isCd,
                                                   std::unique_ptr<MediaObject>* object)
{
    LibraryMatch match;
    MediaStore* store = GetMediaStore(storeIndex_);
    if (store == nullptr)
        return match;
    const std::int64_t parent = store->GetPredefinedContainerId(isCd ? PredefinedCd : PredefinedDvd);
    // The value compared must be built just as the container writers build it: BuildTocText for a
    // CD, the key itself for a DVD.
    const std::wstring toc = isCd ? BuildTocText(key) : key;
    std::unique_ptr<MediaObject> found;
    // A CD identity that does not parse has no "upnp:toc" and matches nothing.
    if (parent != -1 && !toc.empty() && FAILED(store->FindObjectByToc(parent, toc, &found)))
        return match;
    match.searched = true;
    if (!found)
        return match;
    match.objectId = found->objectId.id;
    match.hasTitle = found->GetElementValue(L"dc:title", {}).empty() ? 0 : 1;
    const std::wstring_view resource = found->GetElementValue(L"res", {});
    // A disc counts as complete only with a title and a resource whose file still exists, so
    // deleting the cached picture makes the disc eligible for a lookup again.
    match.lookupNeeded = match.hasTitle == 0 || resource.empty() || !FileExists(resource);
    // The caller's pointer is set only on a match; every other return leaves it untouched.
    if (object != nullptr)
        *object = std::move(found);
    return match;
}

// Chooses between three outcomes for a finished CD lookup: renew the art of a titled container,
// leave an untitled one alone when no album was found, or write a new container with its tracks,
// replacing the untitled one if there is one.
void DiscInfo::BuildCdContainer(const CdDiscRecord& record)
{
    MediaStore* store = GetMediaStore(storeIndex_);
    if (store == nullptr)
        return;
    std::vector<std::wstring> artists;
    SplitNameList(record.artist, artists);
    const bool inLibrary = record.libraryObjectId != -1;
    const ResourceInfo art = CachedCdArt(imagesFolder_, record, artists);
    // A disc already known with a title keeps its container; only its art is renewed.
    if (inLibrary && record.hasTitle != 0) {
        if (art.path.empty())
            return;
        std::int64_t objectId = record.libraryObjectId;
        if (const HRESULT hr = AlbumArt::SetAlbumArtUri(store, nullptr, objectId, art, true); FAILED(hr))
            GetTraceLog().Error(hr, L"DiscInfo: the CD's art was not written");
        return;
    }
    // Replacing an untitled container with another untitled one would gain nothing. A disc not yet
    // in the library passes this test even without an album, so it is still recorded by its
    // "upnp:toc".
    if (inLibrary && record.album.empty())
        return;

    // FindDiscInLibrary searches for this same text, so the next insertion of the disc finds the
    // container written here.
    const std::wstring toc = BuildTocText(record.key);
    auto container = NewDiscObject(L"object.container.cd", true);
    HRESULT hr = AddDiscElements(*container,
                                 {{L"dc:title", record.album},
                                  {L"upnp:genre", record.genre},
                                  {L"dc:date", record.date},
                                  {L"upnp:lmrupc", record.upc},
                                  {L"upnp:toc", toc}});
    if (SUCCEEDED(hr))
        hr = AddArtists(*container, artists);
    if (SUCCEEDED(hr) && !art.path.empty()) {
        std::unique_ptr<MediaElement> picture;
        hr = MediaInfo::BuildResAttributes(art, true, &picture);
        // The container takes ownership of the picture element. A success that yields no element
        // is accepted, and the container is then written without one.
        if (SUCCEEDED(hr) && picture)
            hr = container->AddElement(std::move(picture));
    }
    // The container's elements are complete before the transaction starts, so a failure up to here
    // leaves the store unchanged.
    if (FAILED(hr))
        return;

    // Removing the old container, importing the new one and importing its tracks form one unit. If
    // track 3 of 12 fails, the loop stops and the rollback also undoes the new container and the
    // removal of the old one.
    TransactionGuard transaction(store);
    hr = transaction.Begin();
    if (SUCCEEDED(hr) && inLibrary)
        hr = store->DestroyObject(&record.libraryObjectId, {}, FALSE, nullptr);
    std::int64_t containerId = -1;
    if (SUCCEEDED(hr))
        hr = store->ImportDidl(store->GetPredefinedContainerId(PredefinedCd), nullptr, container.get(), &containerId);
    for (int number = 1; SUCCEEDED(hr) && number <= static_cast<int>(record.tracks.size()); ++number) {
        // Tracks are imported under containerId, which the container's import has filled in, so
        // that import must come first.
        std::unique_ptr<MediaObject> track = CdTrackObject(record, artists, toc, art.path, number);
        std::int64_t trackId = -1;
        hr = track ? store->ImportDidl(containerId, nullptr, track.get(), &trackId) : E_OUTOFMEMORY;
    }
    if (SUCCEEDED(hr))
        hr = transaction.Commit();
    if (FAILED(hr)) {
        transaction.Rollback();
        GetTraceLog().Error(hr, L"DiscInfo: the CD container was not written");
    }
}

void DiscInfo::BuildDvdContainer(const DvdDiscRecord& record)
{
    MediaStore* store = GetMediaStore(storeIndex_);
    // A DVD already in the library is left as it is. Its container holds only "upnp:toc" and no
    // title, so without this test each repeated request would add another one.
    if (store == nullptr || record.libraryObjectId != -1)
        return;
    auto container = NewDiscObject(L"object.container.dvd", true);
    HRESULT hr = AddDiscElements(*container, {{L"upnp:toc", record.key}});
    if (FAILED(hr))
        return;
    TransactionGuard transaction(store);
    hr = transaction.Begin();
    std::int64_t containerId = -1;
    if (SUCCEEDED(hr))
        hr = store->ImportDidl(store->GetPredefinedContainerId(PredefinedDvd), nullptr, container.get(), &containerId);
    if (SUCCEEDED(hr))
        hr = transaction.Commit();
    if (FAILED(hr)) {
        transaction.Rollback();
        GetTraceLog().Error(hr, L"DiscInfo: the DVD container was not written");
    }
}

// Writes one result to two places: the library entry, when the item has one, and then the object
// the item itself holds. ProcessResults calls this, so the item is also released on that caller's
// thread.
void DiscInfo::WriteItemMetadata(ItemResult& result)
{
    MediaObject* object = nullptr;
    if (!result.item || FAILED(result.item->GetObject(&object, nullptr)) || object == nullptr) {
        result.item.Reset();
        return;
    }
    MediaInfo& info = result.info;
    // The class is resolved before the next line replaces info.objectClass with the object's
    // present class; swapping the two would change what ResolveClass sees.
    const std::wstring upnpClass(MediaInfo::ResolveClass(info));
    info.objectClass = object->upnpClass.GetText();
    if (result.libraryObjectId != -1) {
        if (MediaStore* store = GetMediaStore(storeIndex_); store != nullptr) {
            // The id directs the first update at the library entry. It is set back to -1 below,
            // before the same info is applied to the item's own object without a store.
            info.objectId = result.libraryObjectId;
            const HRESULT hr = MediaObject::UpdateFromInfo(store, nullptr, info, 1, upnpClass, 0, -1);
            if (SUCCEEDED(hr))
                store->BuildFolderArt();
            else
                GetTraceLog().Error(hr, L"DiscInfo: an item's metadata was not written");
        }
    }
    info.objectId = -1;
    if (const HRESULT hr = MediaObject::UpdateFromInfo(nullptr, object, info, 1, upnpClass, 0, -1); FAILED(hr))
        GetTraceLog().Error(hr, L"DiscInfo: an item's own metadata was not updated");
    // The item is told even when one of the updates failed, since the other may have changed what
    // it shows.
    result.item->NotifyChanged();
    result.item.Reset();
}
