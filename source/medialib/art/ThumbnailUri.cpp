/*
 * Picks one address for an object's picture in a fixed order of preference: the album art value,
 * then a picture resource, then a picture from the art folder. ForObject and ForListItem gather
 * the same facts through different kinds of access and pass them to Choose, so the order is kept
 * in one place. A failed read is returned before any choice is made, while finding no picture
 * gives S_OK with an empty address.
 */
#include "medialib/art/ThumbnailUri.h"

#include <array>
#include <cwchar>
#include <new>
#include <vector>

#include "medialib/art/FolderArt.h"
#include "medialib/didl/BrowseAccess.h"

namespace {

constexpr unsigned long kMaxImageItemPictureWidth = 400;

struct Resource {
    std::wstring url;
    std::wstring protocolInfo;
    std::wstring resolution;
};

// What the choice reads of an object, from either kind of access.
struct ObjectFacts {
    std::wstring className;
    std::wstring albumArt;
    std::wstring title;
    std::wstring album;
    std::vector<std::wstring> artists;
    std::vector<Resource> resources;
};

// The index is in range: a longer text that starts with the name has a character right after it.
// The dot keeps "object.item.imageItemX" from counting as below "object.item.imageItem", while
// "object.item.imageItem.photo" does.
bool IsClassOrBelow(std::wstring_view className, std::wstring_view name)
{
    return className == name || (className.starts_with(name) && className[name.size()] == L'.');
}

bool IsPictureMimeType(std::wstring_view protocolInfo)
{
    // The third ":"-separated field.
    size_t start = 0;
    // In "http-get:*:image/png:*" start moves to 9, then to 11, where the MIME type begins.
    for (int field = 0; field < 2; ++field) {
        start = protocolInfo.find(L':', start);
        if (start == std::wstring_view::npos)
            return false;
        ++start;
    }
    // Without a third colon the length runs past the end and substr cuts it to the rest of the
    // text. The comparison is exact, so a type in capitals or with parameters does not count.
    const std::wstring_view mime = protocolInfo.substr(start, protocolInfo.find(L':', start) - start);
    return mime == L"image/gif" || mime == L"image/jpeg" || mime == L"image/png" || mime == L"image/bmp";
}

// The width of "<width>x<height>"; false for any other text.
bool ParseResolutionWidth(const std::wstring& resolution, unsigned long* width)
{
    // Text is needed on both sides of the first "x"; the height itself is not parsed.
    const size_t x = resolution.find(L'x');
    if (x == 0 || x == std::wstring::npos || x + 1 >= resolution.size())
        return false;
    wchar_t* end = nullptr;
    *width = std::wcstoul(resolution.c_str(), &end, 10);
    // Parsing must stop exactly at the "x": "640x480" stops at index 3 and gives 640, while
    // "64a0x480" stops at the "a" and is refused.
    return end == resolution.c_str() + x;
}

// Walks the resources once, keeping the widest picture so far. For widths 1024, 160 and 320 an
// image item gets the 320 one, and an object of another class the 1024 one.
std::wstring ChooseResource(const ObjectFacts& facts)
{
    const bool imageItem = IsClassOrBelow(facts.className, L"object.item.imageItem");
    std::wstring chosen;
    unsigned long bestWidth = 0;
    for (const Resource& resource : facts.resources) {
        if (!IsPictureMimeType(resource.protocolInfo))
            continue;
        unsigned long width = 0;
        if (ParseResolutionWidth(resource.resolution, &width)) {
            // The strict comparison keeps the first of several equally wide pictures and passes
            // over a width of 0.
            if (width > bestWidth && (!imageItem || width <= kMaxImageItemPictureWidth)) {
                bestWidth = width;
                chosen = resource.url;
            }
        } else if (!imageItem && chosen.empty()) {
            // A picture without a readable width only fills the gap. bestWidth stays 0, so a later
            // one with a width still replaces it.
            chosen = resource.url;
        }
    }
    // An image item whose pictures are all too wide or lack a width still gets its first resource,
    // whatever MIME type that has.
    if (chosen.empty() && imageItem && !facts.resources.empty())
        return facts.resources.front().url;
    return chosen;
}

struct ClassArt {
    std::wstring_view className;
    int kind;
    // Named by upnp:album rather than by the title.
    bool byAlbum;
};

// The first matching row decides, so a class nested below another row's class must stand before
// it. The size must match the rows: a row left empty would have an empty name, which matches an
// object without a class.
constexpr std::array<ClassArt, 13> kClassArt = {{
    {L"object.container.album.musicAlbum", artMusicAlbum, false},
    {L"object.container.cd", artMusicAlbum, false},
    {L"object.item.audioItem", artMusicAlbum, true},
    {L"object.item.cdtrack", artMusicAlbum, true},
    {L"object.container.person.musicArtist", artMusicArtist, false},
    {L"object.container.genre.musicGenre", artMusicGenre, false},
    {L"object.container.album.photoAlbum", artPictureAlbum, false},
    {L"object.item.videoItem", artVideoAlbum, false},
    {L"object.container.dvd", artVideoAlbum, false},
    {L"object.container.album.videoAlbum", artVideoAlbum, false},
    {L"object.container.person.movieActor", artVideoActor, false},
    {L"object.container.person.movieDirector", artVideoDirector, false},
    {L"object.container.genre.movieGenre", artVideoGenre, false},
}};

// Once a row matches, its lookup is final: a miss gives an empty path and later rows are not
// tried.
std::wstring FindClassArt(std::wstring_view artFolder, const ObjectFacts& facts)
{
    for (const ClassArt& row : kClassArt) {
        if (!IsClassOrBelow(facts.className, row.className))
            continue;
        std::wstring path;
        if (row.kind != artMusicAlbum) {
            if (FolderArt::FindForFile(artFolder, row.kind, facts.title, nullptr, false, path))
                return path;
            return L"";
        }
        // A track's title names the track, so its album comes from upnp:album; an album container
        // is named by its own title.
        const std::wstring& album = row.byAlbum ? facts.album : facts.title;
        // The lookup by album alone is tried only when no artist is known. With artists given, a
        // miss stays a miss.
        if (FolderArt::FindForFile(artFolder, artMusicAlbum, album, &facts.artists, false, path)
            || (facts.artists.empty() && FolderArt::FindAlbumArt(artFolder, album, false, path)))
            return path;
        return L"";
    }
    return L"";
}

HRESULT Choose(std::wstring_view artFolder, const ObjectFacts& facts, std::wstring* uri)
{
    if (!facts.albumArt.empty()) {
        *uri = facts.albumArt;
        return S_OK;
    }
    *uri = ChooseResource(facts);
    // The art folder is searched last, only when neither the object nor its resources gave an
    // address.
    if (uri->empty())
        *uri = FindClassArt(artFolder, facts);
    return S_OK;
}

// Appends one text per element of that name, in element order, so calls for different attributes
// of one name give lists that line up by index.
HRESULT ReadObjectElements(IBrowseObjectAccess& object, std::wstring_view name, std::wstring_view attribute,
                           std::vector<std::wstring>& texts)
{
    size_t count = 0;
    HRESULT hr = object.GetElementCount(name, &count);
    for (size_t i = 0; SUCCEEDED(hr) && i < count; ++i) {
        std::wstring text;
        hr = object.GetElementText(name, i, attribute, &text);
        // After a failed read this adds an unfinished text, but the loop then ends and the caller
        // gets the failure.
        texts.push_back(std::move(text));
    }
    return hr;
}

// Keeps the order of the elements, on which ChooseResource relies for its first-resource fallback
// and for equal widths.
void ReadResources(const MediaObject& object, std::vector<Resource>& resources)
{
    for (const auto& element : object.elements) {
        if (element->name.GetText() == L"res")
            resources.push_back({element->value.GetText(), std::wstring(element->GetAttribute(L"protocolInfo")),
                                 std::wstring(element->GetAttribute(L"resolution"))});
    }
}

} // namespace

HRESULT ThumbnailUri::ForObject(std::wstring_view artFolder, IBrowseObjectAccess& object, std::wstring* uri)
{
    try {
        // Cleared first, so a failed read leaves an empty address and not the caller's old text.
        uri->clear();
        ObjectFacts facts;
        HRESULT hr = object.GetClass(&facts.className);
        if (FAILED(hr))
            return hr;
        std::vector<std::wstring> urls;
        std::vector<std::wstring> protocols;
        std::vector<std::wstring> resolutions;
        // The chain stops at the first failure and hr then holds that call's result.
        if (FAILED(hr = object.GetElementValue(L"upnp:albumArtURI", &facts.albumArt))
            || FAILED(hr = object.GetTitle(&facts.title))
            || FAILED(hr = object.GetElementValue(L"upnp:album", &facts.album))
            || FAILED(hr = ReadObjectElements(object, L"upnp:artist", L"", facts.artists))
            || FAILED(hr = ReadObjectElements(object, L"res", L"", urls))
            || FAILED(hr = ReadObjectElements(object, L"res", L"protocolInfo", protocols))
            || FAILED(hr = ReadObjectElements(object, L"res", L"resolution", resolutions)))
            return hr;
        // The three lists come from the same "res" elements, so one index picks the parts of one
        // resource. This needs the object to stay unchanged between the reads.
        for (size_t i = 0; i < urls.size(); ++i)
            facts.resources.push_back({urls[i], protocols[i], resolutions[i]});
        return Choose(artFolder, facts, uri);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ThumbnailUri::ForListItem(std::wstring_view artFolder, IResultListAccess& list, size_t index, std::wstring* uri)
{
    try {
        uri->clear();
        ObjectFacts facts;
        HRESULT hr = list.GetItemValue(index, L"upnp:class", &facts.className);
        if (FAILED(hr))
            return hr;
        std::wstring artist;
        const MediaObject* object = nullptr;
        if (FAILED(hr = list.GetItemValue(index, L"upnp:albumArtURI", &facts.albumArt))
            || FAILED(hr = list.GetItemTitle(index, &facts.title))
            || FAILED(hr = list.GetItemValue(index, L"upnp:album", &facts.album))
            || FAILED(hr = list.GetItemValue(index, L"upnp:artist", &artist))
            || FAILED(hr = list.GetItemObject(index, &object)))
            return hr;
        // An empty artist must not enter the list, since FindClassArt tries the album alone only
        // when the list is empty.
        if (!artist.empty())
            facts.artists.push_back(std::move(artist));
        // An item without an object has no resources, so the choice falls to the class picture
        // unless album art is set.
        if (object)
            ReadResources(*object, facts.resources);
        return Choose(artFolder, facts, uri);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ThumbnailUri::ForPlaylistItem(std::wstring_view artFolder, IResultListAccess& playlist, size_t index,
                                      std::wstring* uri)
{
    return ForListItem(artFolder, playlist, index, uri);
}
