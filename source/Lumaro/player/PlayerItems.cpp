// From what pages, the host window and AutoPlay hand the player to what the engine
// plays: library items, drives, disc images, file paths and URLs, and the folder scan
// that chooses between a slideshow and a queue of music or video.
#include "Lumaro/library/items/RemoteItem.h"
#include "Lumaro/player/ItemClassCorrection.h"
#include "Lumaro/player/ItemList.h"
#include "Lumaro/player/MountCommand.h"
#include "Lumaro/player/PlayerEvents.h"
#include "Lumaro/player/PlayerObject.h"
#include "common/MediaFileTypes.h"
#include "common/Settings.h"
#include "common/TraceLog.h"
#include "common/UrlScheme.h"
#include "common/http/HttpClient.h"
#include "common/http/HttpWaitLimits.h"
#include "idl/FullScreenFrameInterface.h"
#include "idl/Lumaro.h"
#include "medialib/metadata/playlists/PlaylistReader.h"
#include "medialib/store/paths/FolderPath.h"
#include "platform/fs/WidePath.h"
#include "platform/kernel/Clock.h"

#include <cwchar>
#include <filesystem>
#include <system_error>

namespace {

constexpr LONG kAllDiscKinds = pdtCD | pdtDVD | pdtVCD;
constexpr LONG kMediaKinds = pdtPicture | pdtAudioVideo;
constexpr DWORD kMountSettingCharacters = 260;
// Pictures win a folder scan when they are more than this share of its media files.
constexpr double kPictureShare = 0.6;

bool Derives(ISearchResultItem* item, const wchar_t* upnpClass)
{
    VARIANT_BOOL derived = VARIANT_FALSE;
    return SUCCEEDED(item->IsDerivedFromClass(Bstr(upnpClass).Get(), &derived)) && derived != VARIANT_FALSE;
}

// Gives an empty text for a failed read, so callers test only for emptiness.
std::wstring StringProperty(ISearchResultItem* item, const wchar_t* name)
{
    Bstr value;
    if (FAILED(item->GetPropertyStringValue(Bstr(name).Get(), &value)))
        return {};
    return std::wstring(value.view());
}

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::towlower(text[i]) != std::towlower(prefix[i]))
            return false;
    }
    return true;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b)
{
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

// A local file: a "file:" URL or an absolute path.
bool IsLocalResource(std::wstring_view resource)
{
    return StartsWithNoCase(resource, L"file:") || (!resource.empty() && resource.front() == L'/');
}

// A path whose last part is this file, in any letter case, stands for a whole DVD folder and is
// started as a DVD, not as a file.
bool IsDvdFolderFile(std::wstring_view resource)
{
    return EqualsNoCase(LastPathComponent(resource), L"VIDEO_TS.IFO");
}

SuffixType FileType(std::wstring_view path)
{
    return MediaFileTypes::Lookup(FileExtension(path));
}

// Pictures, playlists and disc images are refused whatever the flag says. The flag admits only
// files whose type the table does not know.
bool PlaysAsMedia(SuffixType type, bool unlistedAsMedia)
{
    return type == stypeAudio || type == stypeVideo || (type == stypeNil && unlistedAsMedia);
}

std::wstring ReadSetting(const wchar_t* name)
{
    // The zero fill makes the result an empty text when nothing is written. The size is passed in
    // bytes, not characters.
    wchar_t buffer[kMountSettingCharacters + 1] = {};
    DWORD size = sizeof(buffer);
    Settings::GetString(name, L"", buffer, &size);
    return buffer;
}

// A playable file the folder scan found.
struct ScannedFile {
    std::wstring path;
    SuffixType type = stypeNil;
};

// Adds the files of the folder itself before those of its subfolders, which are collected first
// and visited at the end. Names that start with a dot are skipped, for folders as well as files.
// The order within a folder is whatever the file system delivers. The calls with an error code do
// not throw for a folder that cannot be read: its loop ends and the files found so far stay in the
// list.
void CollectPlayableFiles(const std::filesystem::path& folder, bool recursive, std::vector<ScannedFile>& files)
{
    std::error_code error;
    std::vector<std::filesystem::path> subfolders;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path& entry = it->path();
        if (entry.filename().native().starts_with('.'))
            continue;
        // A separate error code keeps one entry that cannot be examined from ending the loop,
        // which tests the other one. Such an entry is then judged by its extension like a file.
        std::error_code kindError;
        if (it->is_directory(kindError)) {
            subfolders.push_back(entry);
            continue;
        }
        std::wstring path = WideFromPath(entry);
        const SuffixType type = FileType(path);
        if (type == stypeAudio || type == stypeVideo || type == stypePicture)
            files.push_back({std::move(path), type});
    }
    if (!recursive)
        return;
    for (const std::filesystem::path& subfolder : subfolders)
        CollectPlayableFiles(subfolder, true, files);
}

} // namespace

// Discs are tested first because they never join a queue: PlayDrive ends it. The last argument
// limits the drive to the kind of disc that the item claims to be. Any other item is appended when
// a queue exists and replaces the current item when none does.
HRESULT PlayerObject::Play(ISearchResultItem* item, AviDecode aviDecode, PlayStartMethod startMethod)
{
    if (item == nullptr)
        return E_INVALIDARG;
    if (Derives(item, L"object.container.dvd"))
        return PlayDrive(item, startMethod, pdtDVD);
    if (Derives(item, L"object.container.cd"))
        return PlayDrive(item, startMethod, pdtCD);
    if (Derives(item, L"object.item.vcd"))
        return PlayDrive(item, startMethod, pdtVCD);
    if (!queue_)
        return PlaySingleItem(item, aviDecode, startMethod);
    return AppendToQueue(item, aviDecode, startMethod);
}

HRESULT PlayerObject::PlaySingleItem(ISearchResultItem* item, int aviDecode, int startMethod)
{
    if (Starting())
        return E_FAIL;
    // The stop comes before the clearing because the position where the old item stopped is
    // written through its item data, which ClearCurrentItem releases.
    Send(ecStop, 0, 0);
    ClearCurrentItem();
    MakeCurrent(item, aviDecode);
    const bool remote = IsRemoteItem(item);
    if (!remote && IsLocalResource(resource_) && IsDvdFolderFile(resource_)) {
        // The folder's library object gets the disc's metadata once the lookup knows it.
        dvdFolderObject_ = ObjectAwaitingDisc(item);
        // The path is kept only together with an object that waits for the disc's metadata; -1
        // means that none does, and the path is then emptied so that no older one remains.
        dvdFolderPath_ = dvdFolderObject_ != -1 ? resource_ : std::wstring();
        return StartDvdRequest(resource_, -1, startMethod);
    }
    Bstr itemClass;
    item->GetClass(&itemClass);
    return StartItemRequest(resource_, std::wstring(itemClass.view()),
                            Derives(item, L"object.item.audioItem.audioBroadcast"), remote, aviDecode, startMethod);
}

HRESULT PlayerObject::StartRequest(PlayRequest& request)
{
    return engine_.StartPlay(&request, frame_);
}

// The request is filled in both directions: the engine receives the path and the modes, and
// hasVideo and hasAudio are read from the same record after the start. For that reason the class
// can be corrected only afterwards.
HRESULT PlayerObject::StartItemRequest(const std::wstring& resource, const std::wstring& mediaClass, bool broadcast,
                                       bool remote, int aviDecode, int startMethod)
{
    PlayRequest request;
    request.type = prtItem;
    request.path = resource;
    request.mediaClass = mediaClass;
    request.dvdStartMethod = startMethod;
    request.mode = aviDecode;
    request.token = broadcast ? -1 : 0;
    request.remote = remote;
    repeatSingle_ = VARIANT_FALSE;
    const HRESULT hr = StartRequest(request);
    // With neither stream reported, nothing is known about the item, and its class stays.
    if (SUCCEEDED(hr) && (request.hasVideo || request.hasAudio))
        CorrectItemClass(request.hasVideo);
    return hr;
}

// Corrects an item filed as plain video or plain audio once the streams are known. The class is
// compared exactly, so a more specific one such as "object.item.videoItem.movie" is left alone.
// The test looks at the current item, while the correction goes to the disc part when one is
// playing. A failed correction is only logged, since playback already runs.
void PlayerObject::CorrectItemClass(bool hasVideo)
{
    ISearchResultItem* played = subItem_ ? subItem_.Get() : currentItem_.Get();
    if (played == nullptr || !currentItem_ || engine_.Failure().type != 0)
        return;
    Bstr itemClass;
    currentItem_->GetClass(&itemClass);
    if (itemClass.view() != L"object.item.videoItem" && itemClass.view() != L"object.item.audioItem")
        return;
    const HRESULT hr = CorrectPlayedClass(played, hasVideo);
    if (FAILED(hr))
        GetTraceLog().Error(hr, L"Played item's class not corrected");
}

// Chapter -1 means that no particular chapter was asked for, as when PlayDrive starts the disc.
HRESULT PlayerObject::StartDvdRequest(const std::wstring& path, int chapter, int startMethod)
{
    PlayRequest request;
    request.type = prtDvd;
    request.path = path;
    request.dvdChapter = chapter;
    request.dvdStartMethod = startMethod;
    // The level stays -1 when there is no frame to ask.
    LONG parentalLevel = -1;
    if (frame_)
        frame_->GetDvdParentalLevel(&parentalLevel);
    request.dvdOpenParameter = parentalLevel;
    CloseSideVideo();
    ClearQueueFlags();
    return StartRequest(request);
}

HRESULT PlayerObject::StartVideoCdRequest(const std::wstring& path)
{
    PlayRequest request;
    request.type = prtVideoCd;
    request.path = path;
    CloseSideVideo();
    ClearQueueFlags();
    return StartRequest(request);
}

// Unlike the two requests above, this one leaves the side video open. Track -1 means that no
// particular track was asked for.
HRESULT PlayerObject::StartAudioCdRequest(const std::wstring& path, int track, int startMethod)
{
    PlayRequest request;
    request.type = prtAudioCd;
    request.path = path;
    request.cdTrack = track;
    request.dvdStartMethod = startMethod;
    ClearQueueFlags();
    return StartRequest(request);
}

HRESULT PlayerObject::GetDriveType(BSTR path, LONG* type)
{
    if (type == nullptr)
        return E_POINTER;
    // SysStringLen gives 0 for a null BSTR too, so this refuses both null and empty paths.
    if (SysStringLen(path) == 0)
        return E_INVALIDARG;
    LONG kind = dtypeUnknown;
    const HRESULT hr = GetDriveItem(path, &kind, nullptr);
    *type = kind;
    return hr;
}

// Plays what the drive holds, as far as playKinds permits it. A disc starts only when its detected
// kind is also in the mask; otherwise the drive is scanned for files if the mask contains a media
// kind. With only pdtDVD and an audio CD in the drive neither applies: the old item is stopped,
// the drive becomes current and nothing starts. The results of the started requests are not passed
// on.
HRESULT PlayerObject::PlayDrive(ISearchResultItem* item, PlayStartMethod startMethod, LONG playKinds)
{
    if (Starting())
        return E_FAIL;
    if (item == nullptr)
        return E_INVALIDARG;
    const std::wstring path = StringProperty(item, L"res");
    LONG kind = dtypeUnknown;
    if (!path.empty())
        GetDriveType(Bstr(path).Get(), &kind);
    const bool cd = kind == dtypeCD && (playKinds & pdtCD) != 0;
    const bool dvd = kind == dtypeDVD && (playKinds & pdtDVD) != 0;
    const bool videoCd = kind == dtypeVCD && (playKinds & pdtVCD) != 0;
    // Before a file scan the current item and the queue are left alone, because the scan may find
    // nothing to play.
    if (cd || dvd || videoCd || (playKinds & kMediaKinds) == 0) {
        Send(ecStop, 0, 1);
        ClearCurrentItem();
        MakeCurrent(item, -1);
        SetQueueToNone();
    }
    if (cd)
        StartAudioCdRequest(path, -1, startMethod);
    else if (dvd)
        StartDvdRequest(path, -1, startMethod);
    else if (videoCd)
        StartVideoCdRequest(path);
    else if ((playKinds & kMediaKinds) != 0)
        ScanFolder(path, playKinds);
    return S_OK;
}

// When this very CD is already playing, the engine is only sent to the track, which saves
// reopening the disc. The comparison works because MakeCurrent keeps the resource of the disc that
// was started.
HRESULT PlayerObject::PlayCDTrack(ISearchResultItem* item, LONG track)
{
    if (Starting() || item == nullptr)
        return S_OK;
    const std::wstring resource = StringProperty(item, L"res");
    if (engine_.MediaKind() == playermodeCD && !engine_.IsStopped() && resource == resource_) {
        Send(ecPlayCdTrack, track);
        return S_OK;
    }
    // Playback and queue end here before the drive is examined. If it turns out to hold no CD,
    // nothing new starts.
    Send(ecStop, 0, 1);
    SetQueueToNone();
    LONG kind = dtypeUnknown;
    if (!resource.empty() && SUCCEEDED(GetDriveType(Bstr(resource).Get(), &kind)) && kind == dtypeCD) {
        ClearCurrentItem();
        MakeCurrent(item, -1);
        StartAudioCdRequest(resource, track, psmStart);
    }
    return S_OK;
}

// Follows the same two paths as PlayCDTrack: a jump within the DVD that is playing, or a stop, a
// check of the drive and a new start at the chapter.
HRESULT PlayerObject::PlayDVDChapter(ISearchResultItem* item, LONG chapter)
{
    if (Starting() || item == nullptr)
        return S_OK;
    const std::wstring resource = StringProperty(item, L"res");
    if (engine_.MediaKind() == playermodeDVD && !engine_.IsStopped() && resource == resource_) {
        Send(ecPlayDvdChapter, chapter);
        return S_OK;
    }
    Send(ecStop, 0, 1);
    SetQueueToNone();
    LONG kind = dtypeUnknown;
    if (!resource.empty() && SUCCEEDED(GetDriveType(Bstr(resource).Get(), &kind)) && kind == dtypeDVD) {
        ClearCurrentItem();
        MakeCurrent(item, -1);
        StartDvdRequest(resource, chapter, psmStart);
    }
    return S_OK;
}

// Starts the mount commands but no playback. The image becomes the current item, and its resource
// is what both commands receive.
HRESULT PlayerObject::MountImage(ISearchResultItem* item)
{
    if (Starting())
        return E_FAIL;
    if (item == nullptr)
        return E_INVALIDARG;
    ClearCurrentItem();
    MakeCurrent(item, -1);
    SetQueueToNone();
    // The drive that arrives soon after is the image's, whose library object waits for it.
    pendingMount_ = PendingMount{};
    if (const std::int64_t waiting = ObjectAwaitingDisc(item); waiting != -1)
        pendingMount_ = PendingMount{true, waiting, CurrentClock().Now()};
    // The unmount runs first so that an earlier image can make room. Its failure is only logged
    // and the mount is still tried, since there may have been nothing to unmount.
    const std::wstring unmount = ReadSetting(L"Unmount");
    if (!unmount.empty()) {
        const HRESULT hr = RunMountCommand(unmount, resource_);
        if (FAILED(hr))
            GetTraceLog().Error1(hr, L"Unmount command failed", unmount.c_str());
    }
    const std::wstring mount = ReadSetting(L"Mount");
    if (mount.empty())
        return S_OK;
    // Fired before the command, so that pages can react before it runs. Without a mount command
    // there is no event.
    FireEvent(PlayerEvent::kMounting);
    const HRESULT hr = RunMountCommand(mount, resource_);
    if (FAILED(hr))
        GetTraceLog().Error1(hr, L"Mount command failed", mount.c_str());
    return S_OK;
}

// Turns the names into full paths, then treats one path and several differently. A single path may
// also be a playlist or a disc image; among several, those types are skipped and only pictures and
// playable media count. The folder "/m" followed by "a.mp3" and "b.mp3" gives "/m/a.mp3" and
// "/m/b.mp3", while an empty folder leaves the names unchanged.
HRESULT PlayerObject::PlayPath(const wchar_t* paths, LONG unlistedAsMedia)
{
    if (paths == nullptr)
        return E_POINTER;
    // The first name is always read: an empty one is the empty folder before the full
    // paths of a drop. The list ends at the next empty name.
    std::vector<std::wstring> names{paths};
    // The step of one passes the null character behind each name. A single path therefore needs
    // the extra null at its end as well, or the loop would read beyond the text.
    for (const wchar_t* at = paths + names.front().size() + 1; *at != L'\0'; at += std::wcslen(at) + 1)
        names.emplace_back(at);
    if (names.size() == 1 && names.front().empty())
        return S_OK;
    std::vector<std::wstring> list;
    if (names.size() == 1) {
        list = names;
    } else {
        const std::wstring& folder = names.front();
        for (std::size_t i = 1; i < names.size(); ++i)
            list.push_back(folder.empty() ? names[i] : folder + L"/" + names[i]);
    }
    ComPtr<ILumaro> app = App();
    if (!app)
        return E_FAIL;
    const bool unlisted = unlistedAsMedia != 0;
    std::vector<std::wstring> pictures;
    if (list.size() == 1) {
        const std::wstring& path = list.front();
        bool playlist = false;
        // The address need not show by its extension that it is a playlist, so the server is asked
        // for the content type. An "https:" address, or a request that fails, is judged by its
        // extension.
        if (HasHttpScheme(path) && !StartsWithNoCase(path, L"https:")) {
            std::wstring contentType;
            if (SUCCEEDED(HttpGetContentType(path.c_str(), nullptr, &contentType, nullptr, kInteractiveWaitLimits)))
                playlist = IsPlaylistMimeType(contentType);
        }
        const SuffixType type = playlist ? stypePlaylist : FileType(path);
        ComPtr<ISearchResultItem> item;
        if (type == stypeCDImg) {
            if (SUCCEEDED(app->GetPlayItemFromPath(Bstr(path).Get(), item.GetAddressOf())))
                MountImage(item.Get());
        } else if (type == stypePlaylist) {
            ComPtr<ILumaroPlaylist> queue;
            if (SUCCEEDED(app->GetPlayItemFromPath(Bstr(path).Get(), item.GetAddressOf()))
                && SUCCEEDED(app->GetPlaylist(item.Get(), VARIANT_FALSE, queue.GetAddressOf())))
                StartQueuePlaylist(queue.Get());
        } else if (PlaysAsMedia(type, unlisted)) {
            // Goes through Play, so the item joins a queue that already exists.
            if (SUCCEEDED(app->GetPlayItemFromPath(Bstr(path).Get(), item.GetAddressOf())))
                Play(item.Get(), adAuto, psmStart);
        } else if (type == stypePicture) {
            pictures.push_back(path);
        }
    } else {
        bool queueStarted = false;
        for (const std::wstring& path : list) {
            const SuffixType type = FileType(path);
            if (type == stypePicture) {
                pictures.push_back(path);
                continue;
            }
            if (!PlaysAsMedia(type, unlisted))
                continue;
            ComPtr<ISearchResultItem> item;
            if (FAILED(app->GetPlayItemFromPath(Bstr(path).Get(), item.GetAddressOf())))
                continue;
            // The queue is started only once an item exists. A list of pictures alone, or of paths
            // that yield no item, thus leaves the present queue alone. The Play calls that follow
            // append to the new queue.
            if (!queueStarted) {
                StartQueue();
                queueStarted = true;
            }
            Play(item.Get(), adAuto, psmStart);
        }
    }
    // Comes after the media, so a mixed list starts both the queue and the slideshow.
    if (!pictures.empty())
        ShowPictureItems(pictures, 0);
    return S_OK;
}

HRESULT PlayerObject::ShowPictureItems(const std::vector<std::wstring>& paths, LONG start)
{
    ComPtr<ILumaro> app = App();
    if (!app)
        return E_FAIL;
    ComPtr<ItemList> pictures = MakeComObject<ItemList>();
    if (!pictures)
        return E_OUTOFMEMORY;
    // A path the library cannot make an item of is left out of the show.
    for (const std::wstring& path : paths) {
        ComPtr<ISearchResultItem> item;
        if (SUCCEEDED(app->GetPlayItemFromPath(Bstr(path).Get(), item.GetAddressOf())) && item)
            pictures->Append(item.Get());
    }
    ShowPictures(static_cast<ISearchResult*>(pictures.Get()), start, VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE,
                 VARIANT_FALSE);
    return S_OK;
}

HRESULT PlayerObject::PlayDriveLetter(const std::wstring& mountPoint)
{
    LONG kind = dtypeUnknown;
    ComPtr<ISearchResultItem> item;
    // Both groups of kinds are permitted, so a drive without a playable disc is scanned for files.
    if (SUCCEEDED(GetDriveItem(Bstr(mountPoint).Get(), &kind, item.GetAddressOf())) && item)
        PlayDrive(item.Get(), psmStart, kMediaKinds | kAllDiscKinds);
    return S_OK;
}

HRESULT PlayerObject::PlayDriveOrScan(const std::wstring& mountPoint, LONG scan)
{
    // A scan goes straight to the files, without asking what kind of disc the drive holds.
    // Otherwise only discs are permitted, and PlayDrive does not fall back to a scan.
    if (scan != 0)
        return ScanFolder(mountPoint, kMediaKinds);
    LONG kind = dtypeUnknown;
    ComPtr<ISearchResultItem> item;
    if (SUCCEEDED(GetDriveItem(Bstr(mountPoint).Get(), &kind, item.GetAddressOf())) && item)
        PlayDrive(item.Get(), psmStart, kAllDiscKinds);
    return S_OK;
}

// Takes the folder by value because it may append a slash to it. The outcome is one of three: a
// slideshow, a queue of all audio and video files found, or nothing.
HRESULT PlayerObject::ScanFolder(std::wstring folder, LONG playKinds)
{
    if (Starting() || folder.empty())
        return S_OK;
    if (folder.back() != L'/')
        folder.push_back(L'/');
    // Without the setting, subfolders are not searched.
    DWORD recursive = 0;
    Settings::GetDword(L"AutoPlayRecursive", 0, &recursive);
    std::filesystem::path root;
    if (const HRESULT hr = PathFromWide(folder, &root); FAILED(hr)) {
        GetTraceLog().Error1(hr, L"Failed to scan the folder", folder.c_str());
        return hr;
    }
    std::vector<ScannedFile> files;
    CollectPlayableFiles(root, recursive != 0, files);
    if ((playKinds & kMediaKinds) == 0)
        return S_OK;
    std::vector<std::wstring> pictures;
    std::vector<std::wstring> media;
    for (const ScannedFile& file : files)
        (file.type == stypePicture ? pictures : media).push_back(file.path);
    // Floating point keeps the share from being cut to 0 or 1. Of ten files, 7 pictures give 0.7
    // and a slideshow, while 6 give exactly the limit, which is not above it, and the queue wins.
    // The test for pictures comes first and so also prevents a division by zero. When audio and
    // video are not wanted, a single picture is enough.
    const double total = static_cast<double>(media.size() + pictures.size());
    if (!pictures.empty()
        && (static_cast<double>(pictures.size()) / total > kPictureShare || (playKinds & pdtAudioVideo) == 0))
        return ShowPictureItems(pictures, -1);
    if (media.empty())
        return S_OK;
    // The queue must exist before the loop, because Play appends only then; without it each file
    // would replace the one before.
    const HRESULT hr = StartQueue();
    if (FAILED(hr))
        return hr;
    ComPtr<ILumaro> app = App();
    for (const std::wstring& path : media) {
        ComPtr<ISearchResultItem> item;
        if (app && SUCCEEDED(app->GetPlayItemFromPath(Bstr(path).Get(), item.GetAddressOf())))
            Play(item.Get(), adAuto, psmStart);
    }
    return hr;
}
