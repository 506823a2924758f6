#pragma once
// The metadata record of one media file, DVD folder, disc image or playlist before
// it becomes a library object. One thread fills and uses one record; no locking.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "medialib/metadata/ResourceInfo.h"
#include "platform/com/HResult.h"

class ImageCache;
class MediaElement;
class MediaObject;
struct ILumaroMediaImport;
struct ScanFolderPatterns;

struct PlaylistEntry {
    std::wstring title;
    // A path or a URL.
    std::wstring path;
};

struct MediaProperty {
    std::wstring name;
    std::wstring value;
};

// What the record may refresh (lookupFlags).
inline constexpr DWORD kLookupMetadata = 0x1;
inline constexpr DWORD kLookupArt = 0x2;
inline constexpr DWORD kLookupProductCode = 0x4;

struct MediaInfo {
    // The file's existing library object, -1 when there is none.
    std::int64_t objectId = -1;
    // The class of that object, set together with objectId.
    std::wstring objectClass;
    // An explicit class (scan-folder class rule, tag reader, import script, type other).
    std::wstring upnpClass;
    // Whether the art step may probe the file's media properties.
    DWORD probeMedia = 1;
    std::wstring title;
    // The movie set the file belongs to, given by the caller.
    std::wstring setTitle;
    // 1 when the title came from the tags or from the file name.
    DWORD titleFromName = 0;
    std::wstring userRating;
    std::wstring album;
    std::wstring originalTrackNumber;
    std::wstring genre;
    // Year, month and day joined by hyphens.
    std::wstring date;
    std::wstring toc;
    std::wstring publisher;
    std::wstring author;
    std::wstring description;
    // A cover picture path or URL set by the import script or an online lookup.
    std::wstring coverArt;
    std::wstring rating;
    std::wstring upc;
    std::vector<std::wstring> artists;
    std::vector<std::wstring> directors;
    std::vector<std::wstring> actors;
    // The file itself; its path is the long path.
    ResourceInfo resource;
    // The file's size as the caller read it a moment ago with its write time, so that
    // reading the file does not look at it again; empty when the caller did not.
    std::optional<std::uint64_t> fileSize;
    // The cover or album art picture.
    ResourceInfo artResource;
    std::vector<PlaylistEntry> playlistEntries;
    // The playlist is a movie set.
    DWORD movieSet = 0;
    // kLookupMetadata, kLookupArt, kLookupProductCode.
    DWORD lookupFlags = 0;
    // Properties without a field of their own, sorted by name.
    std::vector<MediaProperty> extraProperties;

    // Fills the record from a media file (or the "VIDEO_TS.IFO" of a DVD folder).
    // Returns 1 when it was filled, 0 for a path that is not a media file handled
    // here; resource.path is set either way. notMedia becomes 1 only when the file
    // is busy, so that the caller tries it again later.
    static int ReadFromFile(std::wstring_view artFolder, std::wstring_view path, ScanFolderPatterns* scanFolder,
                            MediaInfo* info, int lookupSwitch1, int lookupSwitch2, int artistPictures,
                            int lookupSwitch3, ImageCache* imageCache, int skipImageCache, int* notMedia,
                            ILumaroMediaImport* importScript);

    // The class text for the record, from the media kind of its resource: the
    // record's own string or a constant.
    static std::wstring_view ResolveClass(const MediaInfo& info);

    // The quick reading of the live folder view: the path as the resource, the file
    // name as the title, and the side-car art beside the file or its image-cache
    // entry ("folder.jpg" too for audio), both resources typed. False for a file
    // that is not audio, video, a disc image, a playlist or a picture.
    static bool ReadBasicInfo(std::wstring_view path, ImageCache* imageCache, MediaInfo* info);

    // Appends the record's properties, people, extra properties, "res" and art to a
    // new object; the object's existing elements are not looked at. The disc number
    // is written when it is 0 or more. E_OUTOFMEMORY leaves the object partly filled.
    static HRESULT ApplyToObject(MediaObject& object, const MediaInfo& info, int metadataFilled, int discNumber);

    // The "res" element of a resource (generated: the picture of the object rather
    // than its file), or null when the resource has no path.
    static HRESULT BuildResAttributes(const ResourceInfo& resource, bool generated,
                                      std::unique_ptr<MediaElement>* element);

    // Applies the scan folder's directory pattern, file-name pattern and defaults.
    static void ApplyFileNamePattern(std::wstring_view path, int dvdFolder, ScanFolderPatterns* scanFolder,
                                     MediaInfo* info, std::wstring_view artFolder);

    // Sets the class that the media type and the scan type give, then applies the
    // patterns; nothing without a scan folder or for a combination without a class.
    static void PatternForClass(std::wstring_view path, int dvdFolder, int mediaType, int movieSet,
                                ScanFolderPatterns* scanFolder, MediaInfo* info, std::wstring_view artFolder);
};
