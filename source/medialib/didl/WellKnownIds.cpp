/*
 * Maps the well-known enums to their texts through constant tables and resets a store's id set.
 * Each table is indexed directly by the enum value, so the enums in the header and the tables here
 * must change together. The lookups do no range check: passing Count would read past the end.
 */
#include "medialib/didl/WellKnownIds.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// Entries follow the order of WellKnownUri. The array size comes from Count, so a surplus entry
// fails to compile, but a forgotten one silently leaves an empty last entry.
constexpr std::array<WellKnownNamespace, static_cast<size_t>(WellKnownUri::Count)> kNamespaces = {{
    {L"", kDidlLiteNamespace},
    {L"xmlns", kXmlNamespace},
    {L"dc", kDcNamespace},
    {L"upnp", kUpnpNamespace},
}};

// Same order as WellKnownName; an entry inserted in only one of the two shifts the meaning of
// those after it.
constexpr std::array<std::wstring_view, static_cast<size_t>(WellKnownName::Count)> kNames = {
    L"container",
    L"item",
    L"id",
    L"dc:title",
    L"upnp:album",
    L"res",
    L"protocolInfo",
    L"upnp:albumArtURI",
    L"upnp:class",
    L"writetime",
    L"upnp:actor",
    L"upnp:artist",
    L"upnp:director",
    L"upnp:genre",
    L"upnp:toc",
    L"upnp:lmrupc",
    L"upnp:originalTrackNumber",
    L"upnp:lmrdvdChapter",
    L"dc:date",
    L"dc:publisher",
    L"upnp:lmrstub",
    L"upnp:lmrmusicvideo",
};

// Same order as WellKnownClass, which is not sorted by class hierarchy.
constexpr std::array<std::wstring_view, static_cast<size_t>(WellKnownClass::Count)> kClasses = {
    L"object",
    L"object.container",
    L"object.item",
    L"object.item.audioItem",
    L"object.item.imageItem",
    L"object.item.videoItem",
    L"object.container.movieSet",
    L"object.item.videoItem.musicVideoClip",
    L"object.container.storageFolder",
    L"object.item.playlistItemStub",
    L"object.container.storageFolder.root",
    L"object.container.genre.musicGenre",
    L"object.container.genre.movieGenre",
    L"object.container.album.videoAlbum",
    L"object.container.person.musicArtist",
    L"object.container.person.movieActor",
    L"object.container.person.movieDirector",
    L"object.container.album.photoAlbum",
};

}

const WellKnownNamespace& GetWellKnownNamespace(WellKnownUri uri)
{
    return kNamespaces[static_cast<size_t>(uri)];
}

std::wstring_view GetWellKnownName(WellKnownName name)
{
    return kNames[static_cast<size_t>(name)];
}

WellKnownUri GetWellKnownNameNamespace(WellKnownName name)
{
    const std::wstring_view text = GetWellKnownName(name);
    // The colon is part of the test, so only a real prefix counts: "dc:date" gives Dc, while "res"
    // and "protocolInfo" fall through to Default.
    if (text.starts_with(L"dc:"))
        return WellKnownUri::Dc;
    if (text.starts_with(L"upnp:"))
        return WellKnownUri::Upnp;
    return WellKnownUri::Default;
}

std::wstring_view GetWellKnownClass(WellKnownClass classId)
{
    return kClasses[static_cast<size_t>(classId)];
}

void WellKnownIds::Clear()
{
    // The constructor relies on this to initialize the arrays, which have no initializers of their
    // own, so a newly added array must be filled here too.
    std::fill(std::begin(uris), std::end(uris), -1);
    std::fill(std::begin(names), std::end(names), -1);
    std::fill(std::begin(classes), std::end(classes), -1);
}
