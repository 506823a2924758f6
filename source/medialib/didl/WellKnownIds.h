#pragma once
// The namespaces, names and classes whose ids every store keeps at hand, in the order
// in which they are registered.
#include <cstdint>
#include <string_view>

inline constexpr std::wstring_view kDidlLiteNamespace = L"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/";
inline constexpr std::wstring_view kXmlNamespace = L"http://www.w3.org/XML/1998/namespace";
inline constexpr std::wstring_view kDcNamespace = L"http://purl.org/dc/elements/1.1/";
inline constexpr std::wstring_view kUpnpNamespace = L"urn:schemas-upnp-org:metadata-1-0/upnp/";

enum class WellKnownUri : int { Default, Xml, Dc, Upnp, Count };

enum class WellKnownName : int {
    Container,
    Item,
    Id,
    Title,
    Album,
    Res,
    ProtocolInfo,
    AlbumArtUri,
    Class,
    WriteTime,
    Actor,
    Artist,
    Director,
    Genre,
    Toc,
    Upc,
    OriginalTrackNumber,
    DvdChapter,
    Date,
    Publisher,
    Stub,
    MusicVideo,
    Count
};

enum class WellKnownClass : int {
    Object,
    Container,
    Item,
    AudioItem,
    ImageItem,
    VideoItem,
    MovieSet,
    MusicVideoClip,
    StorageFolder,
    PlaylistItemStub,
    StorageFolderRoot,
    MusicGenre,
    MovieGenre,
    VideoAlbum,
    MusicArtist,
    MovieActor,
    MovieDirector,
    PhotoAlbum,
    Count
};

struct WellKnownNamespace {
    std::wstring_view prefix;
    std::wstring_view uri;
};

const WellKnownNamespace& GetWellKnownNamespace(WellKnownUri uri);
// The qualified name as stored ("dc:title", "res").
std::wstring_view GetWellKnownName(WellKnownName name);
// The namespace of a well-known name, by its prefix.
WellKnownUri GetWellKnownNameNamespace(WellKnownName name);
// The dotted full name ("object.item.audioItem").
std::wstring_view GetWellKnownClass(WellKnownClass classId);

// The ids of one store; -1 until registered.
struct WellKnownIds {
    std::int64_t uris[static_cast<int>(WellKnownUri::Count)];
    std::int64_t names[static_cast<int>(WellKnownName::Count)];
    std::int64_t classes[static_cast<int>(WellKnownClass::Count)];

    WellKnownIds() { Clear(); }
    void Clear();

    std::int64_t& operator[](WellKnownUri uri) { return uris[static_cast<int>(uri)]; }
    std::int64_t& operator[](WellKnownName name) { return names[static_cast<int>(name)]; }
    std::int64_t& operator[](WellKnownClass classId) { return classes[static_cast<int>(classId)]; }
    std::int64_t operator[](WellKnownUri uri) const { return uris[static_cast<int>(uri)]; }
    std::int64_t operator[](WellKnownName name) const { return names[static_cast<int>(name)]; }
    std::int64_t operator[](WellKnownClass classId) const { return classes[static_cast<int>(classId)]; }
};
