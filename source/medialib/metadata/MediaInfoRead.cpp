/*
 * Reads one file into a record from its suffix, its tags, the import script and its art.
 * ReadFromFile refuses unsuitable paths first, then reads the tags, lets the script change the
 * result, and finds and resolves the art. Thumbnails and the saved album picture come after that.
 * The order matters because the art steps use the album, artists and cover art as the script left
 * them. They share artResource, whose path, stream and resolved flag tell each step what the
 * earlier ones found.
 */
#include <cstdint>
#include <new>
#include <string>

#include "common/MediaFileTypes.h"
#include "common/SystemQueries.h"
#include "idl/LumaroMediaImport.h"
#include "medialib/art/FolderArt.h"
#include "medialib/art/ImageTypes.h"
#include "medialib/art/SaveImageAsJpeg.h"
#include "medialib/art/Thumbnail.h"
#include "medialib/metadata/AlbumArt.h"
#include "medialib/metadata/MediaHostHooks.h"
#include "medialib/metadata/MediaImportObject.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/ScanFolderPatterns.h"
#include "medialib/metadata/SideCarArt.h"
#include "medialib/metadata/TagReader.h"
#include "medialib/metadata/online/AudioscrobblerLookup.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/paths/PathSplit.h"
#include "platform/com/AsciiCase.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/fs/CompanionFile.h"

namespace {

bool IsHandledType(SuffixType type)
{
    switch (type) {
    case stypeAudio:
    case stypeVideo:
    case stypeCDImg:
    case stypePlaylist:
    case stypePicture:
    case stypeOther:
        return true;
    default:
        return false;
    }
}

// A DVD's "VIDEO_TS.IFO": the working path becomes the DVD's folder, the folder
// holding "VIDEO_TS" (or the IFO's own folder when that is not "VIDEO_TS"), and the
// split parts name that folder.
void SettleDvdFolder(std::wstring_view path, std::wstring& workingPath, PathParts& parts)
{
    std::wstring parent;
    // Without a parent folder the working path stays the IFO file and the parts stay as they were.
    if (!ParentFolder(path, parent))
        return;
    workingPath = parent;
    const PathParts folderParts = SplitPath(parent);
    std::wstring dvdFolder;
    // For "/v/Film/VIDEO_TS/VIDEO_TS.IFO" the working path becomes "/v/Film" and parts.name
    // "VIDEO_TS". The extension in parts is deliberately not replaced: it stays ".ifo", which
    // ReadFromFile looks up next to get the type.
    if (EqualsIgnoringAsciiCase(folderParts.name, L"VIDEO_TS") && folderParts.extension.empty()
        && ParentFolder(parent, dvdFolder)) {
        workingPath = dvdFolder;
        parts.drive = folderParts.drive;
        parts.folder = folderParts.folder;
        parts.name = folderParts.name;
    }
}

// The art folder's picture of the album replaces whatever art there was.
bool TakeAlbumArtFromArtFolder(std::wstring_view artFolder, MediaInfo* info)
{
    std::wstring found;
    if (!FolderArt::FindForFile(artFolder, artMusicAlbum, info->album, &info->artists, false, found))
        return false;
    info->artResource.path = std::move(found);
    // The stream holds the bytes of the former picture. If it stayed set, OpenArtPicture would
    // return it in preference to the new path.
    info->artResource.pictureStream.Reset();
    return true;
}

// Returns true when an embedded picture gave way to the art folder's album picture.
bool FindArt(SuffixType type, bool dvdFolder, const PathParts& parts, std::wstring_view artFolder,
             ImageCache* imageCache, int skipImageCache, MediaInfo* info)
{
    ResourceInfo& art = info->artResource;
    // Art that an earlier step supplied is kept, with two exceptions: audio with an album prefers
    // the art folder's picture, and stypeOther takes coverArt, even an empty one.
    if (!art.path.empty()) {
        const bool fromArtFolder =
            type == stypeAudio && !info->album.empty() && TakeAlbumArtFromArtFolder(artFolder, info);
        if (type == stypeOther)
            art.path = info->coverArt;
        return fromArtFolder;
    }
    switch (type) {
    case stypeAudio:
        if (!art.resolved)
            FindSideCarArt(parts, imageCache, skipImageCache, art);
        // The art folder's album picture also beats side-car art that was just found; the folder
        // picture is tried only while there is still no path and the art is not marked resolved.
        // The function returns false even if the art folder supplied the picture here, and
        // SaveAlbumArt then searches that folder again itself.
        if (!info->album.empty())
            TakeAlbumArtFromArtFolder(artFolder, info);
        if (art.path.empty() && !art.resolved)
            FindFolderPicture(parts, art);
        break;
    case stypeVideo:
    case stypeCDImg:
    case stypePlaylist:
        if (art.resolved)
            break;
        if (dvdFolder)
            FindFolderPicture(parts, art);
        else
            FindSideCarArt(parts, imageCache, skipImageCache, art);
        break;
    case stypeOther:
        art.path = info->coverArt;
        break;
    default:
        break;
    }
    return false;
}

void MakeThumbnail(const ResourceInfo& picture, ImageCache* imageCache)
{
    if (picture.path.empty() || !imageCache)
        return;
    ThumbnailRecord request;
    request.path = picture.path;
    request.source = picture.pictureStream;
    request.width = picture.width;
    request.height = picture.height;
    CreateThumbnailJpeg(&request, imageCache);
}

// The picture's bytes: its in-memory stream, its image-cache entry, or its file.
ComPtr<IStream> OpenArtPicture(const ResourceInfo& art, ImageCache* imageCache)
{
    ComPtr<IStream> stream;
    if (art.pictureStream)
        return art.pictureStream;
    // Only S_FALSE together with a stream counts as a cache hit. Any other answer, S_OK included,
    // falls through to opening the file.
    if (art.inImageCache && imageCache
        && imageCache->Get(art.path, false, 0, 0, nullptr, nullptr, stream.GetAddressOf()) == S_FALSE && stream)
        return stream;
    // This drops a stream that came with another result before the pointer is filled again. The
    // caller has to test for null, since the file may fail to open.
    stream.Reset();
    SHCreateStreamOnFile(art.path.c_str(), STGM_READ, stream.GetAddressOf());
    return stream;
}

// A music file's picture becomes its album's picture in the art folder, under the
// album qualified by the first artist and copied to the others.
void SaveAlbumArt(std::wstring_view artFolder, ImageCache* imageCache, MediaInfo* info)
{
    ResourceInfo& art = info->artResource;
    std::wstring target;
    // An album picture that already exists is not overwritten, because a hit in FindForFile ends
    // the function. The order of the conditions matters: both calls write to target, and it must
    // end up holding the path that BuildArtPath made.
    if (info->album.empty() || art.path.empty()
        || FolderArt::FindForFile(artFolder, artMusicAlbum, info->album, &info->artists, false, target)
        || !FolderArt::BuildArtPath(artFolder, artMusicAlbum, info->album, &info->artists, true, target))
        return;
    const ComPtr<IStream> picture = OpenArtPicture(art, imageCache);
    ULONGLONG size = 0;
    if (!picture || !SaveImageAsJpeg(picture.Get(), target, 0, &size, nullptr))
        return;
    // The record switches to the saved JPEG only after the save succeeded; a failed save leaves
    // the former art in place. CopyAlbumArt needs target before it is moved into the record.
    art.size = size;
    FolderArt::CopyAlbumArt(target, artFolder, info->album, &info->artists);
    art.path = std::move(target);
    art.inImageCache = FALSE;
    MakeThumbnail(art, imageCache);
}

// The user's import script: asked whether it wants the file, then given the file's
// properties to change. Disc images never reach it; its answers are not checked, and
// the file is read the same whether it takes part or not.
void RunImportScript(ILumaroMediaImport* importScript, const std::wstring& workingPath, SuffixType type,
                     MediaInfo* info)
{
    if (!importScript || type == stypeCDImg)
        return;
    Bstr fileName(workingPath);
    // ReadFromFile does not catch this exception, so its caller has to be ready for it.
    if (!fileName.Get())
        throw std::bad_alloc();
    // Starting with VARIANT_FALSE makes a script that fails without giving an answer count as
    // declining.
    VARIANT_BOOL importable = VARIANT_FALSE;
    importScript->IsImportable(fileName.Get(), type, &importable);
    if (importable == VARIANT_FALSE)
        return;
    ComPtr<MediaImportObject> object;
    if (FAILED(MediaImportObject::CreateInstance(&object)))
        return;
    object->WriteFrom(*info);
    importScript->Import(fileName.Get(), type, object.Get());
    // This runs whatever Import returned, so changes made before a script failed can still reach
    // the record.
    object->ReadInto(info);
}

} // namespace

int MediaInfo::ReadFromFile(std::wstring_view artFolder, std::wstring_view path, ScanFolderPatterns* scanFolder,
                            MediaInfo* info, int lookupSwitch1, int lookupSwitch2, int artistPictures,
                            int lookupSwitch3, ImageCache* imageCache, int skipImageCache, int* notMedia,
                            ILumaroMediaImport* importScript)
{
    *notMedia = 0;
    // The long path is the path as given: links stay unresolved.
    info->resource.path = path;
    PathParts parts = SplitPath(path);
    std::wstring workingPath(path);

    bool dvdFolder = false;
    if (EqualsIgnoringAsciiCase(parts.extension, L".ifo")) {
        // A name such as "VTS_01_0.IFO" is refused, so the other IFO files of a DVD give no
        // records of their own.
        if (!EqualsIgnoringAsciiCase(parts.name, L"VIDEO_TS"))
            return 0;
        dvdFolder = true;
        SettleDvdFolder(path, workingPath, parts);
    }

    const SuffixType type = MediaFileTypes::Lookup(parts.extension);
    if (!IsHandledType(type))
        return 0;
    // The host can turn down a file by its path. A DVD folder is not asked about, and without
    // hooks each handled type goes on.
    if (!dvdFolder) {
        MediaHostHooks* hooks = GetMediaHostHooks();
        if (hooks && !hooks->IsPlayableFile(info->resource.path.c_str()))
            return 0;
    }
    // ApplyFileNamePattern parses the defaults itself but takes the directory segments as it finds
    // them, so the directory pattern has to be parsed before the tag reader receives the scan
    // folder.
    if (scanFolder) {
        scanFolder->ParseDirectoryPattern();
        scanFolder->ParseDefaults();
    }

    // These files are not given to the tag reader; a fixed class and the bare file name stand in
    // for tags.
    if (type == stypeOther) {
        info->upnpClass = L"object.item";
        info->title = SplitPath(path).name;
    } else if (!TagReader::ReadByExtension(workingPath, dvdFolder, type, scanFolder, info, artFolder)) {
        *notMedia = 1;
        // The refusals above also return 0 but leave notMedia at 0, so the flag is what tells the
        // two outcomes apart.
        return 0;
    }
    RunImportScript(importScript, workingPath, type, info);

    const bool artFromArtFolder = FindArt(type, dvdFolder, parts, artFolder, imageCache, skipImageCache, info);
    if (type != stypeOther)
        AlbumArt::Resolve(info, 0, lookupSwitch1, lookupSwitch2, lookupSwitch3, artFolder);
    info->artResource.ResolveTypeAndSize();

    // The thumbnail comes from the art, except that a picture file is its own source. A playlist
    // that is not a movie set gets none.
    if (type == stypeAudio || type == stypeVideo || type == stypeCDImg || type == stypeOther
        || (type == stypePlaylist && info->movieSet))
        MakeThumbnail(info->artResource, imageCache);
    else if (type == stypePicture)
        MakeThumbnail(info->resource, imageCache);

    if (type == stypeAudio) {
        // When the album picture came from the art folder in place of an embedded one, it is
        // already stored there.
        if (!artFromArtFolder)
            SaveAlbumArt(artFolder, imageCache, info);
        // The connection is queried only when artist pictures are wanted.
        if (artistPictures && IsConnectedToInternet()) {
            for (const std::wstring& artist : info->artists)
                AudioscrobblerLookup::FindArtistPicture(artFolder, artist);
        }
    }
    return 1;
}
