// The player's drive and disc side: what a drive holds (a DVD on a disc or as a
// VIDEO_TS folder, a video CD, an audio CD, a data disk), the library item of a drive,
// media arriving and leaving, the disc lookup's results, and items handed to the
// lookup to complete their metadata.
#include "Lumaro/library/folders/DriveChecks.h"
#include "Lumaro/library/items/BrowseItem.h"
#include "Lumaro/library/items/StoredObject.h"
#include "Lumaro/player/ItemList.h"
#include "Lumaro/player/PlayerEvents.h"
#include "Lumaro/player/PlayerObject.h"
#include "Lumaro/player/disc/DiscId.h"
#include "Lumaro/player/dvd/VcdPlaybackControl.h"
#include "Lumaro/settings/MainSettings.h"
#include "common/SystemQueries.h"
#include "common/TraceLog.h"
#include "common/UpnpValue.h"
#include "common/UrlScheme.h"
#include "common/sqlite/TransactionGuard.h"
#include "medialib/art/FolderArt.h"
#include "medialib/art/ImageTypes.h"
#include "medialib/didl/DidlObjectSink.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/scripting/LumaroDatabase.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "platform/devices/cd/CdAccess.h"
#include "platform/devices/cd/CdToc.h"
#include "platform/fs/Drives.h"
#include "platform/kernel/Clock.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <cwctype>

namespace {

// The frame window's message for finished disc lookups.
constexpr UINT kDiscInfoReadyMessage = WM_APP + 7;
// A drive that arrives this soon after MountImage began is the mounted image.
constexpr ULONGLONG kMountWindowMs = 2000;

// A failing stat of whatever cause counts as "not there" and leaves *folder untouched, so the
// caller has to initialise it.
bool PathExists(const std::string& path, bool* folder = nullptr)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return false;
    if (folder != nullptr)
        *folder = S_ISDIR(status.st_mode);
    return true;
}

// The length test must come first: without it text.end() minus the tail's length would point
// before the start of a shorter text.
bool EndsWithNoCase(std::wstring_view text, std::wstring_view tail)
{
    return text.size() >= tail.size()
        && std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                      [](wchar_t a, wchar_t b) { return std::towupper(a) == std::towupper(b); });
}

// An empty path becomes "/", so callers that mean "no path" have to test for emptiness before they
// call.
std::wstring WithSlash(std::wstring path)
{
    if (path.empty() || path.back() != L'/')
        path += L'/';
    return path;
}

// Trailing slashes go first, so "/media/disc/" gives "disc". The root "/" gives an empty name, and
// a path without a slash comes back whole.
std::wstring LastName(std::wstring path)
{
    while (path.size() > 1 && path.back() == L'/')
        path.pop_back();
    const std::size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// What a disc found in the library hands the library object that waits for it.
constexpr const wchar_t* kDiscMetadataNames[] = {
    L"dc:title",           L"upnp:genre",          L"dc:date",       L"upnp:rating", L"upnp:lmrupc", L"upnp:toc",
    L"upnp:lmruserRating", L"upnp:lmrrunningTime", L"upnp:director", L"upnp:actor"};

// The path is the drive or lies on it.
bool IsOnDrive(const std::wstring& path, const std::wstring& drive)
{
    // The slash on both sides keeps sibling names apart: "/media/cd2/Track01.cda" does not lie on
    // "/media/cd", while "/media/cd/Track01.cda" does.
    return path == drive || WithSlash(path).rfind(WithSlash(drive), 0) == 0;
}

// The table of contents of the CD at path into toc (804 bytes).
bool ReadCdToc(const std::string& path, BYTE* toc)
{
    const int handle = OpenCDROM(path);
    if (handle == 0)
        return false;
    // The result is kept until the handle is closed, so a failed read does not leave the drive
    // open.
    const bool read = ReadTOC(handle, toc) == kCdSuccess;
    CloseCDROM(handle);
    return read;
}

bool ComputeSummary(const std::string& path, const BYTE* toc, CddbSummary& summary)
{
    const int handle = OpenCDROM(path);
    if (handle == 0)
        return false;
    // As in ReadCdToc, the drive is closed whether or not the computation succeeded.
    const bool computed = ComputeCddbSummary(handle, toc, summary) == kCdSuccess;
    CloseCDROM(handle);
    return computed;
}

const wchar_t* DriveItemClass(LONG kind)
{
    switch (kind) {
    case dtypeCD:
        return L"object.container.cd";
    case dtypeVCD:
        return L"object.item.vcd";
    case dtypeDVD:
        return L"object.container.dvd";
    case dtypeDisk:
        return L"object.item.disk";
    default:
        return L"object.item.unknowndrive";
    }
}

// Takes ownership of what the store enumerates and keeps the order of delivery. BuildDiscItems
// later moves objects out of the vector, which leaves null slots behind.
class ObjectCollector final : public DidlObjectSink {
public:
    HRESULT Take(std::unique_ptr<MediaObject>&& object) override
    {
        objects.push_back(std::move(object));
        return S_OK;
    }
    std::vector<std::unique_ptr<MediaObject>> objects;
};

// The "res" of CD track number (from 1) of frames length: 16-bit stereo PCM at 44.1 kHz.
std::unique_ptr<MediaElement> CdTrackResource(const std::wstring& drive, int number, int frames)
{
    wchar_t name[24];
    // The number is padded to two digits, so track 3 on "/media/cd" becomes
    // "/media/cd/Track03.cda".
    std::swprintf(name, std::size(name), L"/Track%02d.cda", number);
    // A CD plays 75 frames a second and the duration is in units of 100 ns: 4500 frames give
    // 600000000, which is 60 seconds. The cast comes before the multiplication because that
    // product does not fit 32 bits.
    const LONGLONG duration = static_cast<LONGLONG>(frames) * 10000000 / 75;
    // The size follows the bit rate, as the library has always stored it.
    const LONGLONG size = duration * 1411200 / 10000000;
    auto res = std::make_unique<MediaElement>();
    res->name.SetText(L"res");
    res->value.SetText(drive + name);
    // One attribute that cannot be added discards the whole element, and the null result makes
    // MakeCdTrackObjects stop.
    const HRESULT hr = res->AddAttribute(L"protocolInfo", L"http-get:*:audio/L16:*");
    if (FAILED(hr) || FAILED(res->AddAttribute(L"duration", UpnpValue::FormatDuration(duration)))
        || FAILED(res->AddAttribute(L"bitrate", L"1411200")) || FAILED(res->AddAttribute(L"sampleFrequency", L"44100"))
        || FAILED(res->AddAttribute(L"bitsPerSample", L"16")) || FAILED(res->AddAttribute(L"nrAudioChannels", L"2"))
        || FAILED(res->AddAttribute(L"size", std::to_wstring(size))))
        return nullptr;
    return res;
}

// The CD track items of the table of contents, in table order.
std::vector<std::unique_ptr<MediaObject>> MakeCdTrackObjects(const std::wstring& drive, const BYTE* toc)
{
    std::vector<std::unique_ptr<MediaObject>> tracks;
    // A missing or invalid table gives an empty list, so the bytes read below come from a checked
    // table.
    if (toc == nullptr || !IsValidCdToc(toc, true))
        return tracks;
    // Bytes 2 and 3 hold the first and last track number: 1 and 12 give 12 tracks.
    const int count = toc[3] - toc[2] + 1;
    for (int index = 0; index < count && index < 99; ++index) {
        const int number = index + 1;
        auto track = std::make_unique<MediaObject>();
        track->name.SetText(L"item");
        track->upnpClass.SetText(L"object.item.cdtrack");
        // A track's length is the distance to the start of the next entry; for the last track that
        // is the lead-out entry. The limit of 99 tracks keeps index + 1 within the table's 100
        // entries.
        std::unique_ptr<MediaElement> res =
            CdTrackResource(drive, number, CdTocFrames(toc, index + 1) - CdTocFrames(toc, index));
        // A failure ends the loop instead of skipping the track, so the tracks returned are a
        // gapless run from number 1.
        if (!res || FAILED(track->AddTextElement(L"dc:title", L"Track " + std::to_wstring(number)))
            || FAILED(track->AddTextElement(L"upnp:originalTrackNumber", std::to_wstring(number)))
            || FAILED(track->AddElement(std::move(res))))
            break;
        tracks.push_back(std::move(track));
    }
    return tracks;
}

} // namespace

void PlayerObject::StartDiscLookup(const std::wstring& dataFolder)
{
    // The file name is appended without a separator, so dataFolder has to end with a slash.
    discInfo_.StartLookup(imagesFolder_, dataFolder + L"Thumbnail.db", kScriptingStoreIndex);
}

void PlayerObject::PostDiscInfoReady()
{
    // Posting returns at once, so the caller does not wait for the window to handle the results.
    // Without a frame window nothing is posted.
    if (frameWindow_ != nullptr)
        PostMessageW(frameWindow_, kDiscInfoReadyMessage, 0, 0);
}

void PlayerObject::NotifyDriveListeners()
{
    // A listener may remove itself while it is told.
    const std::vector<ComPtr<IDriveChangeListener>> listeners = listeners_;
    // The copied pointers hold references too, so a listener that removes itself stays alive until
    // its call returns.
    for (const ComPtr<IDriveChangeListener>& listener : listeners)
        listener->OnDrivesChanged();
}

// The tests run from the most specific to the least: DVD, video CD, audio CD, plain folder, and
// the first match decides. Nothing recognised is still S_OK, with dtypeUnknown as the kind. The
// label, identity and data outputs are optional, and the caller frees the strings.
HRESULT PlayerObject::DetectDisc(BSTR drivePath, LONG* kind, BSTR playingCdDrive, BSTR* label, BSTR* identity,
                                 DiscDataBlock* data)
{
    if (kind == nullptr)
        return E_POINTER;
    // Held until the return, so detections do not overlap while they open and read the drive.
    CriticalSectionLock hold(driveLock_);
    const std::wstring path = drivePath != nullptr ? std::wstring(drivePath) : std::wstring();
    std::wstring name = GetVolumeLabel(path);
    if (name.empty())
        name = path;
    std::wstring discIdentity;
    LONG found = dtypeUnknown;
    // Cleared up front, so a caller gets zeros for whatever turns out not to be a CD with a
    // readable table.
    if (data != nullptr)
        std::memset(data->bytes, 0, sizeof(data->bytes));

    // A DVD: the path's VIDEO_TS folder, a VIDEO_TS.IFO directly in it, or the IFO named.
    std::wstring ifo;
    // The 13 characters cut off are "/VIDEO_TS.IFO" and the 9 are "/VIDEO_TS". Both
    // "/films/Holiday/VIDEO_TS/VIDEO_TS.IFO" and "/films/Holiday/VIDEO_TS.IFO" are thus named
    // "Holiday". The name is taken even if the file does not exist; ifo then stays empty and the
    // later tests go on.
    if (EndsWithNoCase(path, L"/VIDEO_TS.IFO")) {
        const std::wstring folder = path.substr(0, path.size() - 13);
        name = EndsWithNoCase(folder, L"/VIDEO_TS") ? LastName(folder.substr(0, folder.size() - 9)) : LastName(folder);
        if (PathExists(WideToUtf8(path)))
            ifo = path;
    } else if (!path.empty()) {
        // The subfolder is tried first, so it wins when the path holds both.
        for (const wchar_t* tail : {L"VIDEO_TS/VIDEO_TS.IFO", L"VIDEO_TS.IFO"}) {
            const std::wstring candidate = WithSlash(path) + tail;
            if (PathExists(WideToUtf8(candidate))) {
                ifo = candidate;
                break;
            }
        }
    }
    const std::string narrow = WideToUtf8(path);
    bool folder = false;
    if (!ifo.empty()) {
        found = dtypeDVD;
        // The kind is settled by the IFO file alone; if no identity can be computed the result is
        // still a DVD, with a null identity.
        discIdentity = DiscId::ComputeDvdId(WideToUtf8(ifo));
    } else if (!path.empty() && VcdPlaybackControl(nullptr).Load(path)) {
        // A video CD gets no identity, and MakeDiscItem therefore does no lookup for it.
        found = dtypeVCD;
    } else {
        BYTE toc[kCdTocSize] = {};
        // The drive of the CD that plays counts as a CD even if its table cannot be read now,
        // because the playing stream may hold the drive.
        const bool playing = playingCdDrive != nullptr && path == CdDrivePathOf(playingCdDrive);
        const bool readable = !path.empty() && ReadCdToc(narrow, toc);
        if (playing || readable) {
            found = dtypeCD;
            discIdentity = DiscId::FormatCdId(narrow);
            // The table is handed out only when this call really read it; for a playing CD that
            // could not be read the block keeps its zeros.
            if (data != nullptr && readable)
                std::memcpy(data->bytes, toc, kCdTocSize);
        } else if (!path.empty() && PathExists(narrow, &folder) && folder) {
            // Only a folder counts as a data disk. A plain file, or a path that does not exist,
            // stays dtypeUnknown.
            found = dtypeDisk;
        }
    }
    *kind = found;
    if (label != nullptr)
        *label = SysAllocString(name.c_str());
    // No identity is reported as a null string, which SysStringLen in MakeDiscItem counts as
    // length 0.
    if (identity != nullptr)
        *identity = discIdentity.empty() ? nullptr : SysAllocString(discIdentity.c_str());
    return S_OK;
}

std::wstring PlayerObject::CdDrivePathOf(const std::wstring& resource)
{
    return Utf8ToWide(CdDrivePath(WideToUtf8(resource)));
}

// Asks discInfo_ for the disc and returns its answer. When an object comes back at once, a library
// object that waits for this path also receives the disc's metadata.
bool PlayerObject::LookUpDisc(const std::wstring& path, const std::wstring& identity, bool isCd, const BYTE* toc,
                              bool libraryOnly, std::unique_ptr<MediaObject>* object)
{
    CddbSummary summary;
    const CddbSummary* given = nullptr;
    // The summary is an extra for CDs with a table. If the drive cannot be opened for it, given
    // stays null and the disc is queued by its identity alone.
    if (isCd && toc != nullptr && ComputeSummary(WideToUtf8(path), toc, summary))
        given = &summary;
    const bool found = discInfo_.QueueDisc(identity, isCd, given, libraryOnly, object);
    if (found && object != nullptr && *object) {
        // Taking the id also removes it, so the metadata is written once. A failed write is logged
        // by WriteDiscMetadata and does not change the lookup's result.
        if (const std::int64_t waiting = TakePendingObject(path); waiting != -1)
            WriteDiscMetadata(waiting, **object);
    }
    return found;
}

std::vector<Drive> PlayerObject::Drives()
{
    // A driveList_ function, when one is set, replaces the system's list for IsOpticalDrive as
    // well.
    return driveList_ ? driveList_() : ListDrivesWithIdleOpticalDrives();
}

bool PlayerObject::IsOpticalDrive(const std::wstring& path)
{
    const std::string narrow = WideToUtf8(path);
    const std::vector<Drive> drives = Drives();
    return std::any_of(drives.begin(), drives.end(), [&](const Drive& drive) {
        // Either name of the drive matches, but the comparison is exact: a trailing slash on the
        // path makes it fail.
        return drive.kind == DriveKind::CdRom && (drive.mountPoint == narrow || drive.deviceNode == narrow);
    });
}

// Returns -1 for a null item, an item outside the library, a failed call and an unusable id, so
// callers have one value to test for.
std::int64_t PlayerObject::LocalObjectId(ISearchResultItem* item)
{
    VARIANT_BOOL local = VARIANT_FALSE;
    Bstr id;
    if (item == nullptr || FAILED(item->IsLocal(&local)) || local == VARIANT_FALSE || FAILED(item->GetId(&id)))
        return -1;
    const std::wstring text(id.view());
    wchar_t* end = nullptr;
    // Empty text skips the conversion and leaves end null, which the test below relies on. "42"
    // gives 42, while "42x" stops at the x and gives -1.
    const long long number = text.empty() ? 0 : std::wcstoll(text.c_str(), &end, 10);
    // 0 counts as none, as does an id that is no number.
    return number > 0 && end != nullptr && *end == L'\0' ? number : -1;
}

std::int64_t PlayerObject::ObjectAwaitingDisc(ISearchResultItem* item)
{
    Bstr toc;
    // An item without the property has no identity either.
    if (item == nullptr
        || (SUCCEEDED(item->GetPropertyStringValue(Bstr(L"upnp:toc").Get(), &toc)) && !toc.view().empty()))
        return -1;
    // What gets here has no stored table of contents; an item outside the library still ends as
    // -1.
    return LocalObjectId(item);
}

// Returns the set of lookup flags for what the object lacks; 0 means there is nothing to queue.
DWORD PlayerObject::MissingMetadata(const MediaObject& object, bool library, std::int64_t objectId) const
{
    const std::wstring_view upnpClass = object.upnpClass.GetText();
    const bool audio = upnpClass.starts_with(L"object.item.audioItem");
    const bool video = upnpClass.starts_with(L"object.item.videoItem") || upnpClass == L"object.container.movieSet";
    // The resource decides this, and an object without one counts as not on the network.
    const bool network = IsNetworkUrl(object.GetElementValue(L"res", {}));
    // A library item with a local resource but no usable id is looked up in full, whatever
    // elements it carries.
    if (library && objectId == -1 && !network && (audio || video))
        return kLookupMetadata | kLookupArt | kLookupProductCode;
    DWORD missing = 0;
    if (audio) {
        if (object.GetElementValue(L"upnp:albumArtURI", {}).empty()) {
            std::vector<std::wstring> artists;
            MediaObject::CollectArtists(object, artists);
            std::wstring art;
            // An item from elsewhere may find its album's picture among the cached art.
            if (library
                || !FolderArt::FindForFile(imagesFolder_, artMusicAlbum, object.GetElementValue(L"upnp:album", {}),
                                           &artists, true, art))
                missing |= kLookupArt;
        }
        // One of the two missing is enough to ask for the metadata, as with genre and director for
        // video below.
        if (object.GetElementValue(L"upnp:album", {}).empty() || object.GetElementValue(L"upnp:artist", {}).empty())
            missing |= kLookupMetadata;
    } else if (video && library) {
        // A video's picture is a "res" element with an image protocol, not an album art element as
        // for audio.
        const bool hasPicture = std::any_of(object.elements.begin(), object.elements.end(), [](const auto& element) {
            return element->name.GetText() == L"res" && IsImageProtocolInfo(element->GetAttribute(L"protocolInfo"));
        });
        if (!hasPicture)
            missing |= kLookupArt;
        if (object.GetElementValue(L"upnp:genre", {}).empty() || object.GetElementValue(L"upnp:director", {}).empty())
            missing |= kLookupMetadata;
    } else {
        // Video from outside the library and all other classes leave here, before the product code
        // test, so a missing code alone does not queue them.
        return 0;
    }
    // Reached by audio of any origin and by library video.
    if (object.GetElementValue(L"upnp:lmrupc", {}).empty())
        missing |= kLookupProductCode;
    return missing;
}

// Queues a lookup for what the item lacks and does not wait for it. Every path returns S_OK: an
// item that lacks the interfaces or the object is passed over, not reported.
HRESULT PlayerObject::FillMetadata(IUnknown* item)
{
    ComPtr<IItemSource> source;
    ComPtr<ISearchResultItem> searchItem;
    MediaObject* object = nullptr;
    if (item == nullptr
        || FAILED(item->QueryInterface(IItemSource::Iid, reinterpret_cast<void**>(source.GetAddressOf())))
        || FAILED(item->QueryInterface(ISearchResultItem::Iid, reinterpret_cast<void**>(searchItem.GetAddressOf())))
        || FAILED(source->GetObject(&object, nullptr)) || object == nullptr)
        return S_OK;
    // An item that carries this mark is not queued again, even if elements are still missing.
    if (object->GetElementValue(L"upnp:lmrmetafilled", {}) == L"1")
        return S_OK;
    VARIANT_BOOL local = VARIANT_FALSE;
    const bool library = SUCCEEDED(searchItem->IsLocal(&local)) && local != VARIANT_FALSE;
    // Stays -1 for items from elsewhere, which tells MissingMetadata and the queue that there is
    // no library object.
    const std::int64_t objectId = library ? LocalObjectId(searchItem.Get()) : -1;
    const DWORD missing = MissingMetadata(*object, library, objectId);
    if (missing == 0)
        return S_OK;
    const std::wstring path(object->GetElementValue(L"res", {}));
    discInfo_.QueueItemMetadata(source.Get(), objectId, path, std::wstring(object->GetElementValue(L"dc:title", {})),
                                std::wstring(object->GetElementValue(L"upnp:album", {})),
                                std::wstring(object->GetElementValue(L"upnp:artist", {})), missing, IsNetworkUrl(path));
    return S_OK;
}

// Hands out the id of the library object that waits for this path and forgets it in the same step;
// -1 when none waits. The DVD folder is tried before the drives and needs an exact match, while a
// drive also matches paths below it.
std::int64_t PlayerObject::TakePendingObject(const std::wstring& path)
{
    std::int64_t waiting = -1;
    if (!dvdFolderPath_.empty() && path == dvdFolderPath_) {
        // The swap reads the id and leaves -1 in the member in one step.
        std::swap(waiting, dvdFolderObject_);
        dvdFolderPath_.clear();
        return waiting;
    }
    for (auto entry = pendingDriveObjects_.begin(); entry != pendingDriveObjects_.end(); ++entry) {
        if (IsOnDrive(path, entry->first)) {
            waiting = entry->second;
            // Erasing makes the iterator invalid, so the loop has to end right after it.
            pendingDriveObjects_.erase(entry);
            break;
        }
    }
    return waiting;
}

// Loads the stored object, collects the changes as pairs and applies them in one update, all in
// one transaction. After a failure hr makes the remaining steps fall through to the rollback.
HRESULT PlayerObject::WriteDiscMetadata(std::int64_t objectId, const MediaObject& found)
{
    MediaStore* store = GetMediaStore(kScriptingStoreIndex);
    if (store == nullptr)
        return E_FAIL;
    TransactionGuard transaction(store);
    HRESULT hr = transaction.Begin();
    std::unique_ptr<MediaObject> stored;
    // This has to succeed before take runs, since take walks the elements of stored.
    if (SUCCEEDED(hr))
        hr = LoadStoredObject(*store, objectId, &stored);
    // Each current element of a name the disc carries goes, and each of the disc's comes.
    std::vector<std::unique_ptr<MediaElement>> copies;
    // The two vectors run in parallel: an element paired with null is removed, null paired with a
    // copy is added. Two stored genres and one on the disc make three pairs, two removals and one
    // addition.
    std::vector<MediaElement*> current;
    std::vector<MediaElement*> replacements;
    // Copies the disc's elements of one name and marks the stored ones of that name for removal.
    // It reports through the captured hr, which the callers test before the next name.
    const auto take = [&](std::wstring_view name, bool isResource) {
        bool carried = false;
        for (const std::unique_ptr<MediaElement>& element : found.elements) {
            // Of the disc's resources only those with kElementFlagged are copied.
            if (element->name.GetText() != name || (isResource && (element->flags & kElementFlagged) == 0))
                continue;
            std::unique_ptr<MediaElement> copy;
            if (FAILED(hr = element->Clone(&copy)))
                return;
            copies.push_back(std::move(copy));
            carried = true;
        }
        // The store replaces no resource: the disc's is added beside the object's own.
        if (!carried || isResource)
            return;
        // Reached only if the disc carries the name, so a name it lacks keeps the object's own
        // elements.
        for (const std::unique_ptr<MediaElement>& element : stored->elements) {
            if (element->name.GetText() == name) {
                current.push_back(element.get());
                replacements.push_back(nullptr);
            }
        }
    };
    for (const wchar_t* name : kDiscMetadataNames) {
        if (SUCCEEDED(hr))
            take(name, false);
    }
    if (SUCCEEDED(hr))
        take(L"res", true);
    // The additions follow the removals. The raw pointers belong to copies, which has to live
    // until UpdateObject returns.
    for (const std::unique_ptr<MediaElement>& copy : copies) {
        current.push_back(nullptr);
        replacements.push_back(copy.get());
    }
    // With no pairs there is nothing to store, and the empty transaction is simply committed.
    if (SUCCEEDED(hr) && !current.empty())
        hr = store->UpdateObject(&objectId, nullptr, true, false, current.data(), replacements.data(), current.size());
    if (SUCCEEDED(hr))
        hr = transaction.Commit();
    // A failed commit ends up here too, so it is rolled back and logged like a failed step before
    // it.
    if (FAILED(hr)) {
        transaction.Rollback();
        GetTraceLog().Error(hr, L"The disc's metadata was not written into its library object");
    }
    return hr;
}

HRESULT PlayerObject::MakeDiscItem(BSTR drivePath, LONG kind, BSTR identity, const DiscDataBlock* data, BSTR label,
                                   ISearchResultItem** item)
{
    if (item == nullptr)
        return E_POINTER;
    *item = nullptr;
    const std::wstring path = drivePath != nullptr ? std::wstring(drivePath) : std::wstring();
    const std::wstring name = label != nullptr ? std::wstring(label) : std::wstring();
    std::unique_ptr<MediaObject> object;
    // A null or empty identity skips the lookup, because SysStringLen gives 0 for both. The table
    // is passed on for CDs only.
    if ((kind == dtypeDVD || kind == dtypeCD) && SysStringLen(identity) != 0)
        LookUpDisc(path, identity, kind == dtypeCD, kind == dtypeCD && data != nullptr ? data->bytes : nullptr, false,
                   &object);
    // An object found by the lookup keeps its own class and elements; the plain item below is for
    // discs that gave none.
    if (object)
        return DriveItemFromObject(std::move(object), path, name, item);
    object = std::make_unique<MediaObject>();
    object->name.SetText(L"item");
    object->upnpClass.SetText(DriveItemClass(kind));
    if (FAILED(object->AddTextElement(L"dc:title", name)) || FAILED(object->AddTextElement(L"res", path)))
        return E_OUTOFMEMORY;
    return BrowseItem::Create(nullptr, nullptr, std::move(object), item);
}

HRESULT PlayerObject::GetDriveInserted(BSTR* drive)
{
    return CopyTextOrNull(driveInserted_, drive);
}

HRESULT PlayerObject::IsQueryingItemMetaData(VARIANT_BOOL* querying)
{
    if (querying == nullptr)
        return E_POINTER;
    *querying = discInfo_.IsIdle() ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
}

HRESULT PlayerObject::OnDriveInserted(const std::wstring& mountPoint)
{
    // A disc arriving while something plays or starts is ignored entirely.
    if (Starting() || !engine_.IsStopped())
        return S_OK;
    // An object that still waited for this mount point belonged to an earlier disc and must not
    // receive the new one's metadata.
    pendingDriveObjects_.erase(mountPoint);
    // With a mount begun at 10000 ms, a drive that arrives at 11999 is the image and one at 12000
    // is not.
    const bool mounted = pendingMount_.active && CurrentClock().Now() - pendingMount_.startedAt < kMountWindowMs;
    if (mounted)
        pendingDriveObjects_[mountPoint] = pendingMount_.objectId;
    // Cleared by whichever drive arrives first, matched or not, so a later drive cannot claim the
    // same mount.
    pendingMount_.active = false;
    // Set before the event fires, so a handler that calls GetDriveInserted gets this drive.
    driveInserted_ = mountPoint;
    FireEvent(PlayerEvent::kDriveInserted);
    if (IsOpticalDrive(mountPoint)) {
        const Settings::MainRecord& settings = Settings::MainProcessRecord();
        // The two settings work in opposite senses: discs play unless disableAutoPlay is set, data
        // disks play only if autoPlayDataDisk is set. A mounted image overrides both, and it is
        // then played with every kind allowed.
        LONG kinds = 0;
        if (mounted || settings.disableAutoPlay == 0)
            kinds |= pdtCD | pdtDVD | pdtVCD;
        if (mounted || settings.autoPlayDataDisk != 0)
            kinds |= pdtPicture | pdtAudioVideo;
        ComPtr<ISearchResultItem> item;
        LONG kind = dtypeUnknown;
        // With no kind allowed the drive is not examined at all. A drive that gives no item is
        // passed over, and the listeners are still told.
        if (kinds != 0 && SUCCEEDED(GetDriveItem(Bstr(mountPoint).Get(), &kind, item.GetAddressOf())) && item)
            PlayDrive(item.Get(), psmStart, kinds);
    }
    NotifyDriveListeners();
    return S_OK;
}

HRESULT PlayerObject::OnDriveMediaChanged(const std::wstring& mountPoint)
{
    // The message carries a pointer to the characters of mountPoint, so a receiver that keeps the
    // path has to copy it.
    Send(ecDriveMediaChanged, 0, reinterpret_cast<LONG_PTR>(mountPoint.c_str()));
    // Whatever waited for the medium that was in the drive must not get the metadata of the next
    // one.
    pendingDriveObjects_.erase(mountPoint);
    const std::wstring drive = WithSlash(mountPoint);
    // The current item is cleared only if it is the drive or lies on it. A change at "/media/cd"
    // clears "/media/cd/Track01.cda" but not a track on "/media/cd2".
    if (!resource_.empty() && (resource_ == mountPoint || WithSlash(resource_).rfind(drive, 0) == 0)) {
        ClearCurrentItem();
        FireEvent(PlayerEvent::kDiskDriveMediaItemChange);
    }
    NotifyDriveListeners();
    return S_OK;
}

HRESULT PlayerObject::OnDiscInfoReady()
{
    // Without processed results nothing changed, and the listeners are not told.
    if (!discInfo_.ProcessResults())
        return S_OK;
    // A disc that started before the library knew it gets its items now.
    const bool isCd = engine_.MediaKind() == playermodeCD;
    // Applies only to a CD or DVD that is not stopped, has an identity and is not yet known.
    if ((isCd || engine_.MediaKind() == playermodeDVD) && !engine_.IsStopped() && !engine_.IsDiscKnown()
        && !engine_.DiscId().empty()) {
        // A CD's resource may name a track, so it is reduced to its drive; a DVD's is used as it
        // stands.
        const std::wstring resource = isCd ? CdDrivePathOf(resource_) : resource_;
        const BYTE* toc = isCd ? playingCdToc_.data() : nullptr;
        std::unique_ptr<MediaObject> object;
        if (LookUpDisc(resource, engine_.DiscId(), isCd, toc, true, &object) && object) {
            BuildDiscItems(std::move(object), isCd, toc, resource);
            // Ends the wait: the IsDiscKnown test above then skips this disc when further results
            // arrive. The event comes last, so its handlers find the new items in place.
            engine_.MarkDiscKnown();
            FireEvent(PlayerEvent::kDiskDriveMediaItemChange);
        }
    }
    NotifyDriveListeners();
    return S_OK;
}

bool PlayerObject::LookUpDvd(const std::wstring& path, const std::wstring& discId)
{
    // The chapters of the disc that played before are gone.
    subItemList_.Reset();
    MakeDiscPartCurrentAt(-1);
    std::unique_ptr<MediaObject> object;
    // When no object comes back the part list stays empty, and OnDiscInfoReady can fill it later.
    if (!LookUpDisc(path, discId, false, nullptr, true, &object) || !object)
        return false;
    BuildDiscItems(std::move(object), false, nullptr, path);
    return true;
}

bool PlayerObject::LookUpCd(const std::wstring& path, const std::wstring& discId)
{
    const std::wstring drive = CdDrivePathOf(path);
    // Kept for the disc's items once its lookup ends: the playing stream then holds the drive.
    playingCdToc_ = {};
    // The member was cleared just before, so a failed read leaves zeros and not the table of the
    // previous disc.
    if (!ReadCdToc(WideToUtf8(drive), playingCdToc_.data()))
        return false;
    std::unique_ptr<MediaObject> object;
    if (!LookUpDisc(drive, discId, true, playingCdToc_.data(), false, &object) || !object) {
        // Until the library knows the disc its tracks are those of the table of contents.
        SetSubItemList(MakeCdTrackObjects(drive, playingCdToc_.data()));
        // False although the list is filled: it says that the library does not know the disc.
        // OnDiscInfoReady uses the kept table to build the items again once it does.
        return false;
    }
    BuildDiscItems(std::move(object), true, playingCdToc_.data(), drive);
    return true;
}

// Makes the disc's object the current item, then fills the part list with tracks or chapters. Both
// lookups and OnDiscInfoReady end here once an object is found.
void PlayerObject::BuildDiscItems(std::unique_ptr<MediaObject> found, bool isCd, const BYTE* toc,
                                  const std::wstring& resource)
{
    std::wstring label = GetVolumeLabel(resource);
    // The same naming rule as in DetectDisc, so a DVD folder is called by its own name and not by
    // that of its volume.
    if (EndsWithNoCase(resource, L"/VIDEO_TS.IFO")) {
        const std::wstring folder = resource.substr(0, resource.size() - 13);
        label = EndsWithNoCase(folder, L"/VIDEO_TS") ? LastName(folder.substr(0, folder.size() - 9)) : LastName(folder);
    }
    if (label.empty())
        label = resource;
    // Read now because found is moved away in the next step, and the id is needed for the tracks
    // or chapters.
    const std::int64_t objectId = found->objectId.id;
    ComPtr<ISearchResultItem> driveItem;
    // If the item cannot be made, the current item stays as it was and the parts are still built.
    if (SUCCEEDED(DriveItemFromObject(std::move(found), resource, label, driveItem.GetAddressOf())))
        currentItem_ = driveItem;

    MediaStore* store = GetMediaStore(kScriptingStoreIndex);
    ObjectCollector children;
    std::vector<std::unique_ptr<MediaObject>> parts;
    if (isCd) {
        // Without a store children stays empty: a CD then shows plain numbered tracks, and a DVD
        // shows no chapters.
        if (store != nullptr)
            store->EnumTracksInOrder(objectId, &children);
        parts = MakeCdTrackObjects(resource, toc);
        // A track the library knows keeps its names and takes the drive's resource.
        for (std::unique_ptr<MediaObject>& part : parts) {
            // This view may point into part, so it must not be used once part has been replaced;
            // the break after the replacement ensures that.
            const std::wstring_view number = part->GetElementValue(L"upnp:originalTrackNumber", {});
            for (std::unique_ptr<MediaObject>& child : children.objects) {
                // A child that was already moved into an earlier part is null here and is skipped.
                if (!child || child->GetElementValue(L"upnp:originalTrackNumber", {}) != number)
                    continue;
                std::unique_ptr<MediaElement> res;
                // A copy is used so that part stays complete: if a later step fails, the track
                // from the table of contents remains in the list.
                if (MediaElement* made = part->FindElement(L"res"); made == nullptr || FAILED(made->Clone(&res)))
                    break;
                // The stored resources go before the copy is added, so the track is left with the
                // drive's resource alone.
                MediaObject::RemoveElementsByName(*child, L"res", false, nullptr);
                if (SUCCEEDED(child->AddElement(std::move(res))))
                    part = std::move(child);
                break;
            }
        }
    } else {
        // Dropping the list makes SetSubItemList create a new object for a DVD. The CD branch
        // leaves it, so an existing list gets its entries replaced in place.
        subItemList_.Reset();
        if (store != nullptr)
            store->EnumChaptersInOrder(objectId, &children);
        for (std::unique_ptr<MediaObject>& child : children.objects) {
            const std::wstring chapter(child->GetElementValue(L"upnp:lmrdvdChapter", {}));
            // Chapter "3" on "/media/dvd" gets the resource "/media/dvd/chapter3". A child without
            // a chapter number cannot be addressed and is left out.
            if (chapter.empty() || FAILED(child->AddTextElement(L"res", resource + L"/chapter" + chapter)))
                continue;
            parts.push_back(std::move(child));
        }
    }
    // Called even when parts is empty, so no entries of an earlier disc stay in the list.
    SetSubItemList(std::move(parts));
}

HRESULT PlayerObject::DriveItemFromObject(std::unique_ptr<MediaObject> object, const std::wstring& path,
                                          const std::wstring& label, ISearchResultItem** item)
{
    HRESULT hr = S_OK;
    // A title the object already has wins; the label fills in only when the title is missing or
    // empty.
    MediaElement* title = object->FindElement(L"dc:title");
    if (title == nullptr)
        hr = object->AddTextElement(L"dc:title", label);
    else if (title->value.GetText().empty())
        title->value.SetText(label);
    if (FAILED(hr))
        return E_OUTOFMEMORY;
    auto res = std::make_unique<MediaElement>();
    res->name.SetText(L"res");
    res->value.SetText(path);
    // The drive's resource goes second, after the title the object starts with.
    object->elements.insert(object->elements.size() < 1 ? object->elements.end() : object->elements.begin() + 1,
                            std::move(res));
    return BrowseItem::Create(nullptr, nullptr, std::move(object), item);
}

// Wraps the objects as items and makes them the content of the part list. It takes over the
// objects, and the caller's are gone afterwards.
void PlayerObject::SetSubItemList(std::vector<std::unique_ptr<MediaObject>> objects)
{
    std::vector<ComPtr<ISearchResultItem>> items;
    for (std::unique_ptr<MediaObject>& object : objects) {
        ComPtr<ISearchResultItem> item;
        // An empty slot or an object that cannot be wrapped is left out, and the others keep their
        // order.
        if (object && SUCCEEDED(BrowseItem::Create(nullptr, nullptr, std::move(object), item.GetAddressOf())))
            items.push_back(item);
    }
    // An existing list object is kept, so whoever holds a reference to it sees the new entries.
    if (subItemList_) {
        subItemList_->ReplaceEntries(items);
        return;
    }
    subItemList_ = MakeComObject<ItemList>(imagesFolder_);
    if (!subItemList_)
        return;
    for (const ComPtr<ISearchResultItem>& item : items)
        subItemList_->Append(item.Get());
}
