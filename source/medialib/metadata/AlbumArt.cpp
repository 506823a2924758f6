/*
 * Completes a media-info record: Resolve types and sizes the resource, then works by its kind. For
 * audio, video and movie sets ResolveMedia tries the sources in a fixed order, and later steps
 * look at the art path already set, so the order decides which picture wins. A lookup's result
 * arrives in coverArt, from which TakeMovieArt and TakeAlbumArt make a file in the art folder
 * unless one is there. One probe is shared by the steps and handed back to the hooks at the end.
 */
#include "medialib/metadata/AlbumArt.h"

#include "platform/com/AsciiCase.h"
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "common/SystemQueries.h"
#include "common/UrlScheme.h"
#include "medialib/art/FolderArt.h"
#include "medialib/art/ImageTypes.h"
#include "medialib/metadata/LibraryAlbum.h"
#include "medialib/metadata/MediaHostHooks.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/ResourceTyping.h"
#include "medialib/metadata/online/AmazonLookup.h"
#include "medialib/metadata/online/CoverDownload.h"
#include "medialib/store/paths/PathSplit.h"
#include "platform/gfx/ImageMeasures.h"

namespace {

constexpr DWORD kAudioKind = 1;
constexpr DWORD kVideoKind = 2;
constexpr DWORD kDiscImageKind = 3;
constexpr DWORD kPlaylistKind = 4;
constexpr DWORD kPictureKind = 5;
// The lookups that an album's library container or online lookup may serve.
constexpr DWORD kAlbumLookups = kLookupArt | kLookupProductCode;

// Matches the path of the index file itself, such as "/films/Up/VIDEO_TS.IFO", and not that of a
// folder.
bool IsDvdFolder(const ResourceInfo& resource)
{
    const PathParts parts = SplitPath(resource.path);
    return resource.kind == kVideoKind && EqualsIgnoringAsciiCase(parts.name, L"VIDEO_TS")
        && EqualsIgnoringAsciiCase(parts.extension, L".ifo");
}

// The movie's picture in the art folder, else the cover downloaded to its place there.
void TakeMovieArt(MediaInfo* info, std::wstring_view artFolder)
{
    const std::wstring& name = info->setTitle.empty() ? info->title : info->setTitle;
    std::wstring candidate;
    // A failed search can still leave in candidate the path where the picture belongs; the
    // download goes there, and the art path is set only when a file is in place.
    if (FolderArt::FindForFile(artFolder, artVideoAlbum, name, nullptr, true, candidate)
        || (!candidate.empty() && CoverArt::Download(info->coverArt, candidate)))
        info->artResource.path = std::move(candidate);
}

// The album's picture in the art folder, else the cover downloaded there and copied
// under every artist.
void TakeAlbumArt(MediaInfo* info, std::wstring_view album, std::wstring_view artFolder)
{
    std::wstring path;
    if (FolderArt::FindForFile(artFolder, artMusicAlbum, album, &info->artists, true, path)) {
        info->artResource.path = std::move(path);
        return;
    }
    if (!FolderArt::BuildArtPath(artFolder, artMusicAlbum, album, &info->artists, true, path)
        || !CoverArt::Download(info->coverArt, path))
        return;
    FolderArt::CopyAlbumArt(path, artFolder, album, &info->artists);
    info->artResource.path = std::move(path);
}

void LookUpAlbum(MediaInfo* info, bool wantImage, std::wstring_view artFolder)
{
    // Read before the lookup, which gets the whole record to fill; a picture the record already
    // had is not replaced.
    const bool hadArt = !info->artResource.path.empty();
    AmazonLookup::FindMusicAlbum(info, wantImage);
    if (!info->coverArt.empty() && !hadArt)
        TakeAlbumArt(info, info->album, artFolder);
}

void CopyProbeReadouts(MediaProbe& probe, MediaInfo* info)
{
    ResourceInfo& resource = info->resource;
    resource.duration = probe.GetDuration();
    // The numbers are taken over unconditionally, while the title below gives way only if
    // titleFromName is unset and the probe has one.
    resource.bitrate = static_cast<DWORD>(probe.GetBitRate());
    resource.sampleFrequency = static_cast<DWORD>(probe.GetSampleRate());
    resource.bitsPerSample = static_cast<DWORD>(probe.GetBitsPerSample());
    resource.audioChannels = static_cast<DWORD>(probe.GetChannels());
    resource.width = static_cast<DWORD>(probe.GetWidth());
    resource.height = static_cast<DWORD>(probe.GetHeight());
    const std::wstring_view title = probe.GetTitle();
    if (!info->titleFromName && !title.empty())
        info->title = title;
}

// The probe takes a frame of the video into "<folder><base>.jpg", which becomes the art.
void GrabVideoPicture(MediaProbe& probe, MediaInfo* info)
{
    const PathParts parts = SplitPath(info->resource.path);
    const std::wstring target = parts.drive + parts.folder + parts.name + L".jpg";
    ThumbnailRecord frame;
    // Only S_OK counts as a frame taken; other success codes leave the art untouched too.
    if (probe.GrabFrame(target.c_str(), &frame) != S_OK)
        return;
    ResourceInfo& art = info->artResource;
    art.path = target;
    art.size = frame.size;
    art.width = frame.width;
    art.height = frame.height;
    art.pictureStream = frame.source;
    ImageTypeFromExtension(L".jpg", &art.kind, &art.mimeType, &art.protocolInfo);
    // Path, size, measures and type are all filled in above, so the art needs no resolving of its
    // own.
    art.resolved = TRUE;
}

// The probe goes back to the hooks that opened it, which may close it on another thread.
void HandBackProbe(MediaHostHooks* hooks, MediaProbePtr probe)
{
    if (probe)
        hooks->CloseProbe(std::move(probe));
}

void ResolveMedia(MediaInfo* info, bool albumFill, bool onlineLookups, bool videoPicture, std::wstring_view artFolder)
{
    ResourceInfo& resource = info->resource;
    ResourceInfo& art = info->artResource;
    MediaHostHooks* hooks = GetMediaHostHooks();
    const bool dvdFolder = IsDvdFolder(resource);
    const bool audio = resource.kind == kAudioKind;

    if (dvdFolder) {
        if (hooks && hooks->FillFromLookup(info) && !info->coverArt.empty())
            TakeMovieArt(info, artFolder);
    } else if (resource.kind != kAudioKind && onlineLookups && !info->title.empty() && IsConnectedToInternet()) {
        // A record with art still goes through the lookup for its other data, but keeps its
        // picture.
        const bool hadArt = !art.path.empty();
        AmazonLookup::FindMovie(info, !hadArt);
        if (!info->coverArt.empty() && !hadArt)
            TakeMovieArt(info, artFolder);
    }

    MediaProbePtr probe;
    // Only a single local file is probed: movie sets, DVD folders and network addresses drop out
    // before the call. The last test covers a success that brings no probe.
    if (hooks && info->probeMedia && !info->movieSet && !dvdFolder && !IsNetworkUrl(resource.path)
        && SUCCEEDED(hooks->ProbeMedia(audio ? 1 : 0, resource.path.c_str(), &probe)) && probe)
        CopyProbeReadouts(*probe, info);

    const bool albumLookups = audio && (info->lookupFlags & kAlbumLookups) != 0;
    // An album taken from the library ends the work, so no online step or frame follows; the probe
    // has to be handed back on this exit as well.
    if (albumLookups && !info->album.empty() && TakeLibraryAlbum(info)) {
        HandBackProbe(hooks, std::move(probe));
        return;
    }
    bool lookedUp = false;
    // This step does not ask for lookupFlags: audio without a picture is enough. The cover is
    // cleared first so that one left from before is not taken for this lookup's result, and
    // lookedUp keeps the last step from asking again.
    if (audio && art.path.empty() && onlineLookups && IsConnectedToInternet()) {
        info->coverArt.clear();
        LookUpAlbum(info, true, artFolder);
        lookedUp = true;
    }
    if (albumLookups && albumFill && probe && !info->title.empty() && IsConnectedToInternet()) {
        // FillAlbum may put another album into the record. If "Live" becomes "Live 1999", the
        // cover is filed under "Live 1999" and then copied for "Live", because the record gets its
        // former album back below and its picture must be found under that name.
        const std::wstring formerAlbum = info->album;
        probe->FillAlbum(info);
        const bool changed = info->album != formerAlbum;
        if ((art.path.empty() || changed) && !info->coverArt.empty()) {
            // Without an album name the picture is filed under the fixed name "album".
            TakeAlbumArt(info, info->album.empty() ? std::wstring(L"album") : info->album, artFolder);
            if (changed && !art.path.empty())
                FolderArt::CopyAlbumArt(art.path, artFolder, formerAlbum, &info->artists);
        }
        info->album = formerAlbum;
        lookedUp = true;
    }
    // A frame is the fallback for video that no earlier step gave a picture.
    if (resource.kind == kVideoKind && (info->lookupFlags & kLookupArt) && art.path.empty() && videoPicture) {
        // The probe opened above is reused; a record that was not probed there, for instance
        // because probeMedia is unset, gets one now. After a failure the pointer is reset so that
        // no frame is asked of it.
        if (!probe && hooks && FAILED(hooks->ProbeMedia(0, resource.path.c_str(), &probe)))
            probe.reset();
        if (probe)
            GrabVideoPicture(*probe, info);
    }
    if (albumLookups && !lookedUp && onlineLookups && !info->album.empty() && !info->artists.empty()
        && IsConnectedToInternet()) {
        // Each wish needs its flag and a gap in the record. With both flags set, a picture present
        // and no product code, wantCode alone is true and the lookup runs without asking for an
        // image.
        const bool wantCode = (info->lookupFlags & kLookupProductCode) && info->upc.empty();
        const bool wantArt = (info->lookupFlags & kLookupArt) && art.path.empty();
        if (wantCode || wantArt)
            LookUpAlbum(info, wantArt, artFolder);
    }
    HandBackProbe(hooks, std::move(probe));
}

void MeasurePicture(ResourceInfo& resource)
{
    ImageMeasures measures;
    // Measures of zero or less are refused before the casts, where -1 would turn into 4294967295.
    if (FAILED(ReadImageMeasures(resource.path, &measures)) || measures.width <= 0 || measures.height <= 0)
        return;
    resource.width = static_cast<DWORD>(measures.width);
    resource.height = static_cast<DWORD>(measures.height);
    resource.colorDepth = static_cast<DWORD>(measures.bitsPerPixel);
}

} // namespace

void AlbumArt::Resolve(MediaInfo* info, int noStat, int albumFill, int onlineLookups, int videoPicture,
                       std::wstring_view artFolder)
{
    ResourceInfo& resource = info->resource;
    if (resource.resolved)
        return;
    // Set before the work starts, so a record that fails below is not tried again.
    resource.resolved = TRUE;
    if (!TypeResourceFromPath(resource, true))
        return;
    if (resource.kind == kPlaylistKind && !info->movieSet)
        return;
    if (!noStat) {
        // A size already in the record spares reading the file. Otherwise an unreadable file ends
        // the work even for a movie set, whose size is merely not stored.
        std::uint64_t size = info->fileSize.value_or(0);
        if (!info->fileSize && !ReadFileSize(resource.path, &size))
            return;
        if (!info->movieSet)
            resource.size = size;
    }
    try {
        switch (resource.kind) {
        case kAudioKind:
        case kVideoKind:
        case kPlaylistKind:
            ResolveMedia(info, albumFill != 0, onlineLookups != 0, videoPicture != 0, artFolder);
            break;
        case kPictureKind:
            // noStat keeps the picture's file from being opened at all.
            if (!noStat)
                MeasurePicture(resource);
            break;
        case kDiscImageKind:
            if (onlineLookups && !info->title.empty() && IsConnectedToInternet()) {
                const bool hadArt = !info->artResource.path.empty();
                AmazonLookup::FindMovie(info, !hadArt);
                if (!info->coverArt.empty() && !hadArt)
                    TakeMovieArt(info, artFolder);
            }
            break;
        default:
            break;
        }
    } catch (const std::bad_alloc&) {
        // The record keeps what was resolved so far.
    }
}
