/*
 * Turns pictures on disk into art in the library. ScanImagesFolder attaches the pictures of the
 * Images folder to grouping containers. FindAlbumArt sorts a picture by its name: "folder.jpg", or
 * a picture named like its folder, goes to the folder's object and perhaps to a container as well,
 * while another picture goes to the audio and video files that share its stem. Both paths write
 * under a TransactionGuard that is committed only after success, and new elements reach the store
 * through AddElement.
 */
#include "LumaroMediaScan/ScanArt.h"

#include "LumaroMediaScan/FolderListing.h"
#include "LumaroMediaScan/ImagesFolder.h"
#include "common/MediaFileTypes.h"
#include "common/TextEncoders.h"
#include "common/TraceLog.h"
#include "common/sqlite/TransactionGuard.h"
#include "medialib/art/ArtFolderLayout.h"
#include "medialib/art/FolderArt.h"
#include "medialib/art/SaveImageAsJpeg.h"
#include "medialib/context/ScanFolderRecord.h"
#include "medialib/didl/MediaElement.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/MediaInfoProperties.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/import/CategoryWriter.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/fs/CompanionFile.h"

#include <new>

namespace {

// The grouping container that a folder picture stands for, by the scan folder's kind
// and the folder's letter in its structure; 0 for none.
int ContainerKindForFolder(int scanType, wchar_t letter)
{
    // One letter stands for different things by scan type: "a" is a video album under
    // msptOtherVideo and a picture album under msptPicture, but gives 0 for music and movies.
    switch (scanType) {
    case msptMusic:
    case msptOtherAudio:
    case msptMusicVideo:
        return letter == L'g' ? artMusicGenre : (letter == L's' ? artMusicArtist : 0);
    case msptMovie:
        if (letter == L'g')
            return artVideoGenre;
        if (letter == L'c')
            return artVideoActor;
        return letter == L'd' ? artVideoDirector : 0;
    case msptOtherVideo:
        return letter == L'g' ? artVideoGenre : (letter == L'a' ? artVideoAlbum : 0);
    case msptPicture:
        return letter == L'a' ? artPictureAlbum : 0;
    default:
        return 0;
    }
}

std::wstring ExtensionOf(std::wstring_view name)
{
    // The dot stays in the result: "a.b.mp3" gives ".mp3".
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring_view::npos ? std::wstring() : std::wstring(name.substr(dot));
}

} // namespace

// store may be null: AttachContainerImage then answers E_UNEXPECTED for kinds other than
// artMusicAlbum, and FindAlbumArt answers false.
ScanArt::ScanArt(MediaStore* store, std::wstring imagesFolder) : store_(store), imagesFolder_(std::move(imagesFolder))
{}

HRESULT ScanArt::ScanImagesFolder()
{
    // Walks the numbers from artMusicAlbum to artVideoGenre, so a kind numbered outside that range
    // is not scanned.
    for (int kind = artMusicAlbum; kind <= artVideoGenre; ++kind) {
        // The two parts are joined without a separator, so the slash between them has to come from
        // one of them.
        const std::wstring folder = imagesFolder_ + std::wstring(ArtSubfolder(kind));
        FolderListing listing;
        ListFolder(folder, &listing);
        for (const FolderListingEntry& entry : listing.entries) {
            // A picture that fails is only logged and the others still get their turn, which is
            // why the scan ends in S_OK.
            if (!entry.directory && entry.name[0] != L'.' && IsPictureFile(entry.name))
                GetTraceLog().Error1(AttachContainerImage(kind, entry.path), L"Failed to attach ", entry.path.c_str());
        }
    }
    return S_OK;
}

HRESULT ScanArt::AttachContainerImage(int kind, const std::wstring& picturePath)
{
    // Album containers get their art through "upnp:albumArtURI" instead.
    if (kind == artMusicAlbum)
        return S_OK;
    if (!store_)
        return E_UNEXPECTED;
    CategoryValue value;
    value.text = ImagesFolderTitle(picturePath);
    TransactionGuard guard(store_);
    // When TakeFolderPicture calls this, the guard of FindAlbumArt is already open on the same
    // store, so Begin has to work inside a running transaction.
    HRESULT hr = guard.Begin();
    if (FAILED(hr))
        return hr;
    ResourceInfo picture;
    picture.path = picturePath;
    picture.ResolveTypeAndSize();
    std::int64_t containerId = -1;
    hr = store_->FindOrCreateCategoryContainer(kind, false, false, value, &containerId);
    // Success with -1 means that there is no container to attach to; this is no error, and nothing
    // is committed here.
    if (FAILED(hr) || containerId == -1)
        return FAILED(hr) ? hr : S_OK;
    BOOL allLocked = FALSE;
    // The removal comes before the add and shares its transaction, so a failure between the two
    // commits neither.
    hr = store_->RemoveNamedProperties(containerId, L"res", FALSE, TRUE, &allLocked);
    std::unique_ptr<MediaElement> element;
    if (SUCCEEDED(hr))
        hr = MediaInfo::BuildResAttributes(picture, true, &element);
    if (SUCCEEDED(hr))
        hr = AddElement(containerId, std::move(element));
    return SUCCEEDED(hr) ? guard.Commit() : hr;
}

HRESULT ScanArt::AddElement(std::int64_t objectId, std::unique_ptr<MediaElement> element)
{
    // Building a resource can succeed without giving an element; there is nothing to add then.
    if (!element)
        return S_OK;
    // The null in the place of the current element makes this update an addition. The new element
    // is only lent: it is still owned here and freed on return.
    MediaElement* none = nullptr;
    MediaElement* added = element.get();
    return store_->UpdateObject(&objectId, nullptr, true, false, &none, &added, 1);
}

HRESULT ScanArt::AddAlbumArtUri(std::int64_t objectId, const std::wstring& picturePath)
{
    try {
        return AddElement(objectId, MakeInfoElement(kAlbumArtName, picturePath));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Returns whether the picture was claimed as art, not whether the writes worked: once taken is
// set, a later failure is logged and the answer is still true.
bool ScanArt::FindAlbumArt(const std::wstring& path, const ScanFolderRecord* record)
{
    if (!store_ || !IsPictureFile(path))
        return false;
    const size_t slash = path.rfind(L'/');
    if (slash == std::wstring::npos)
        return false;
    ResourceInfo picture;
    picture.path = path;
    const std::wstring folder = path.substr(0, slash);
    // For "/m/Abba/abba.png" the folder name is "Abba" and the stem "abba", which are equal in
    // lower case, so the picture counts as the folder's.
    const std::wstring folderName = folder.substr(folder.rfind(L'/') + 1);
    const std::wstring fileName = path.substr(slash + 1);
    const std::wstring stem = fileName.substr(0, fileName.rfind(L'.'));
    const bool folderJpg = ToLowerText(fileName) == L"folder.jpg";
    const bool namedLikeFolder = ToLowerText(stem) == ToLowerText(folderName);

    // The guard is begun only when there is something to write, so a picture that matches nothing
    // starts no transaction; Commit is still called then and has to accept that.
    TransactionGuard guard(store_);
    HRESULT hr = S_OK;
    bool taken = false;
    if (!folderJpg && !namedLikeFolder)
        hr = AttachToSameNameMedia(folder, stem, picture, guard, &taken);
    if (SUCCEEDED(hr) && (folderJpg || namedLikeFolder)) {
        hr = guard.Begin();
        taken = true;
        if (SUCCEEDED(hr))
            hr = TakeFolderPicture(folder, folderName, record, picture);
    }
    // A picture used as art is not kept as an item of its own. Its objects go in the same
    // transaction, so they remain if the art could not be stored.
    if (taken && SUCCEEDED(hr))
        hr = store_->RemoveObjectsUnderPath(path);
    if (SUCCEEDED(hr))
        hr = guard.Commit();
    GetTraceLog().Error1(hr, L"Failed to take the picture as art: ", path.c_str());
    return taken;
}

HRESULT ScanArt::AttachToSameNameMedia(const std::wstring& folder, const std::wstring& stem, ResourceInfo& picture,
                                       TransactionGuard& guard, bool* found)
{
    // The kept listing of the companion-file search: a folder of many pictures is
    // listed once, not once per picture. It matches ignoring case; the media files
    // taken are those whose names begin exactly with the picture's name and a dot.
    std::vector<std::wstring> names;
    FindFilesWithStem(folder + L'/', stem, names);
    const std::wstring prefix = stem + L'.';
    for (const std::wstring& name : names) {
        // For the stem "Song" the size test drops a file called just "Song.". The picture itself
        // passes this line and is dropped by its type below.
        if (name[0] == L'.' || name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::wstring mediaPath = folder + L'/' + name;
        const SuffixType type = MediaFileTypes::Lookup(ExtensionOf(name));
        if (type != stypeAudio && type != stypeVideo)
            continue;
        // The first match resolves the picture and begins the transaction; later matches share
        // both. Begin comes before the flag is set, so if it fails the picture stays unclaimed.
        if (!*found) {
            picture.ResolveTypeAndSize();
            if (const HRESULT hr = guard.Begin(); FAILED(hr))
                return hr;
        }
        *found = true;
        // Audio gets the picture as an album art address, video as a picture resource. The first
        // failure ends the loop, and the caller then does not commit the earlier matches either.
        const HRESULT hr =
            type == stypeAudio ? SetAlbumArtUri(mediaPath, picture) : AddPictureResource(mediaPath, picture);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT ScanArt::TakeFolderPicture(const std::wstring& folder, const std::wstring& folderName,
                                   const ScanFolderRecord* record, ResourceInfo& picture)
{
    // The letter stays 0 until a media file of the scan folder was read: a start that
    // reads no file (nothing changed) does not look below the folder for it.
    const wchar_t letter = record && !record->segments.empty() ? record->LevelLetter(SubfolderDepth(folder)) : 0;
    picture.ResolveTypeAndSize();
    // Without a record the scan type is msptNotDetermined, so no album art address is written, no
    // container kind is found and only the folder's own picture is set.
    const int scanType = record ? record->scanType : msptNotDetermined;
    // A mixed scan folder needs no letter. A music or other-audio one needs "a" at this folder's
    // level, so while the letter is still 0 the folder gets its picture but no album art address.
    const bool albumArt =
        scanType == msptMixed || ((scanType == msptMusic || scanType == msptOtherAudio) && letter == L'a');
    HRESULT hr = SetFolderArt(folder, albumArt, picture);
    const int kind = ContainerKindForFolder(scanType, letter);
    if (FAILED(hr) || kind == 0)
        return hr;
    std::wstring target;
    if (!FolderArt::BuildArtPath(imagesFolder_, kind, folderName, nullptr, true, target))
        return S_OK;
    ComPtr<IStream> stream;
    if (FAILED(SHCreateStreamOnFile(picture.path.c_str(), STGM_READ, &stream))
        || SaveImageAsJpeg(stream.Get(), target, 0, nullptr, nullptr) != 1) {
        // A picture that cannot be copied still is the folder's picture.
        GetTraceLog().Info2(L"Failed to copy the folder picture to ", target.c_str());
        return S_OK;
    }
    // The container is given the JPEG copy at target, not the picture in the media folder, so the
    // copy must exist before its type and size are resolved.
    return AttachContainerImage(kind, target);
}

// Gives an id only for a media file that has an object without such art yet. Success with -1 means
// that there is nothing to do: either the path has no object or the art is there already, and
// existing art is not replaced.
HRESULT ScanArt::FindObjectLacking(const std::wstring& mediaPath, bool flaggedResource, std::int64_t* id)
{
    *id = -1;
    std::int64_t found = -1;
    HRESULT hr = store_->FindObjectByValue(mediaPath, &found, nullptr);
    if (FAILED(hr) || found == -1)
        return hr;
    BOOL has = FALSE;
    hr = flaggedResource ? store_->FindFlaggedChildByName(found, &has) : store_->FindChildByName(found, &has);
    if (SUCCEEDED(hr) && !has)
        *id = found;
    return hr;
}

HRESULT ScanArt::SetAlbumArtUri(const std::wstring& mediaPath, const ResourceInfo& picture)
{
    std::int64_t id = -1;
    const HRESULT hr = FindObjectLacking(mediaPath, false, &id);
    if (FAILED(hr) || id == -1)
        return FAILED(hr) ? hr : S_OK;
    return AddAlbumArtUri(id, picture.path);
}

HRESULT ScanArt::AddPictureResource(const std::wstring& mediaPath, const ResourceInfo& picture)
{
    std::int64_t id = -1;
    HRESULT hr = FindObjectLacking(mediaPath, true, &id);
    if (FAILED(hr) || id == -1)
        return FAILED(hr) ? hr : S_OK;
    std::unique_ptr<MediaElement> element;
    hr = MediaInfo::BuildResAttributes(picture, true, &element);
    return FAILED(hr) ? hr : AddElement(id, std::move(element));
}

HRESULT ScanArt::SetFolderPicture(std::int64_t folderId, const ResourceInfo& picture)
{
    std::unique_ptr<MediaElement> resource;
    HRESULT hr = MediaInfo::BuildResAttributes(picture, true, &resource);
    // Success without a resource leaves the folder as it is.
    if (FAILED(hr) || !resource)
        return hr;
    BOOL held = FALSE;
    if (FAILED(hr = store_->HoldsProperty(folderId, *resource, &held)) || held)
        return hr;
    // The same file held with other attributes was replaced since it was taken: its
    // record is renewed, so the next start finds it held. A flagged "res" of another
    // file stays (a folder with "folder.jpg" and a picture named like it keeps the
    // first one taken).
    std::int64_t stale = -1;
    if (FAILED(hr = store_->FindFlaggedPropertyByText(folderId, L"res", picture.path, &stale)))
        return hr;
    // An outdated record of this same file is removed and renewed by the add at the end. If there
    // is none, the add happens only when the folder has no other flagged picture. Removal and add
    // both fall under the guard begun in FindAlbumArt.
    if (stale != -1) {
        hr = store_->RemoveElement(stale);
    } else {
        BOOL other = FALSE;
        if (FAILED(hr = store_->FindFlaggedChildByName(folderId, &other)) || other)
            return FAILED(hr) ? hr : S_OK;
    }
    return FAILED(hr) ? hr : AddElement(folderId, std::move(resource));
}

HRESULT ScanArt::AddFolderAlbumArtUri(std::int64_t folderId, const std::wstring& picturePath)
{
    try {
        // This element serves only for the comparison; AddAlbumArtUri builds its own to store.
        const std::unique_ptr<MediaElement> albumArt = MakeInfoElement(kAlbumArtName, picturePath);
        BOOL held = FALSE;
        const HRESULT hr = store_->HoldsProperty(folderId, *albumArt, &held);
        return FAILED(hr) || held ? hr : AddAlbumArtUri(folderId, picturePath);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ScanArt::SetFolderArt(const std::wstring& folder, bool withAlbumArtUri, const ResourceInfo& picture)
{
    // Every start takes each folder picture again: what the folder's object holds
    // already is not written once more, so an unchanged folder changes no row. Each
    // picture of the folder keeps one "upnp:albumArtURI".
    std::int64_t id = -1;
    HRESULT hr = store_->FindObjectByValue(folder, &id, nullptr);
    // A folder the library does not hold has nothing to attach to, which counts as success.
    if (FAILED(hr) || id == -1)
        return FAILED(hr) ? hr : S_OK;
    hr = SetFolderPicture(id, picture);
    if (FAILED(hr) || !withAlbumArtUri)
        return hr;
    return AddFolderAlbumArtUri(id, picture.path);
}
