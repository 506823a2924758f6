/*
 * Builds a separate library object for one local file or URL. A local path must name a regular
 * file of an accepted type and is filled through FillStorageObject, while a URL is typed by its
 * extension and gets a title and a "res" element. Both ways then meet to set the id, name,
 * namespace and class. A refusal, a failed step and lack of memory alike return null, so a partly
 * built object is not handed out.
 */
#include "medialib/metadata/MediaObjectForFile.h"

#include "common/MediaFileTypes.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/ResourceInfo.h"
#include "medialib/store/paths/PathSplit.h"
#include "medialib/store/paths/StoragePath.h"
#include "medialib/store/query/StorageListing.h"
#include "medialib/store/query/StorageObject.h"
#include "platform/com/AsciiCase.h"
#include "platform/text/Utf.h"

#include <sys/stat.h>

#include <new>

namespace {

bool IsRegularFile(std::wstring_view path)
{
    struct stat info {};
    // stat follows links, so a link to a regular file passes, while a folder or a missing path
    // does not.
    return ::stat(WideToUtf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The URL's extension with its dot: from the last "." before the first "?" (or the
// end), none when a "/" or "\" follows that ".".
std::wstring_view UrlExtension(std::wstring_view url)
{
    // Cutting at the "?" first keeps dots in the query out of the search: "dir.d/song.mp3?v=1.2"
    // gives ".mp3". "dir.d/song" gives nothing, because a slash follows its last dot.
    const std::wstring_view beforeQuery = url.substr(0, url.find(L'?'));
    const std::size_t dot = beforeQuery.rfind(L'.');
    if (dot == std::wstring_view::npos || beforeQuery.find_first_of(L"/\\", dot) != std::wstring_view::npos)
        return {};
    return beforeQuery.substr(dot);
}

// The last path segment of the URL before its extension.
std::wstring_view UrlTitle(std::wstring_view url, std::wstring_view extension)
{
    std::wstring_view beforeQuery = url.substr(0, url.find(L'?'));
    // The extension must come from UrlExtension for the same URL, since its length is cut off
    // blindly. "dir/song.mp3?v=1" gives "song", and a URL that ends in a slash gives an empty
    // title.
    beforeQuery.remove_suffix(extension.size());
    const std::size_t slash = beforeQuery.find_last_of(L"/\\");
    return slash == std::wstring_view::npos ? beforeQuery : beforeQuery.substr(slash + 1);
}

DWORD UrlMediaType(std::wstring_view extension)
{
    const DWORD known = extension.empty() ? stypeNil : MediaFileTypes::Lookup(extension);
    if (known != stypeNil)
        return known;
    // An extension that is missing or unknown to the lookup counts as video, so a stream address
    // without a suffix is still accepted; ".gif" is the one exception.
    return EqualsIgnoringAsciiCase(extension, L".gif") ? stypePicture : stypeVideo;
}

HRESULT AddUrlProperties(MediaObject& object, std::wstring_view url, std::wstring_view title)
{
    auto titleElement = std::make_unique<MediaElement>();
    titleElement->name.SetText(L"dc:title");
    titleElement->value.SetText(title);
    HRESULT hr = object.AddElement(std::move(titleElement));
    if (FAILED(hr))
        return hr;
    ResourceInfo resource;
    resource.path = url;
    resource.ResolveType();
    std::unique_ptr<MediaElement> element;
    // Success with a null element becomes E_FAIL, because the object would otherwise have no
    // resource.
    if (FAILED(hr = MediaInfo::BuildResAttributes(resource, false, &element)) || !element)
        return FAILED(hr) ? hr : E_FAIL;
    return object.AddElement(std::move(element));
}

}

std::unique_ptr<MediaObject> CreateMediaObjectForFile(std::wstring_view pathOrUrl, ImageCache* imageCache,
                                                      bool allowDiscAndPictures)
{
    try {
        auto object = std::make_unique<MediaObject>();
        object->flags &= ~kObjectSearchable;
        object->flags |= kObjectRestricted;
        std::wstring path;
        DWORD mediaType = stypeNil;
        if (LocalPathOfText(pathOrUrl, &path)) {
            if (!IsRegularFile(path))
                return nullptr;
            const PathParts parts = SplitPath(path);
            mediaType = MediaFileTypes::Lookup(parts.extension);
            // Local disc images and pictures need the caller's consent. The URL branch below does
            // not consult that switch: it takes pictures and refuses disc images.
            const bool accepted = mediaType == stypeAudio || mediaType == stypeVideo || mediaType == stypePlaylist
                || (allowDiscAndPictures && (mediaType == stypeCDImg || mediaType == stypePicture));
            if (!accepted)
                return nullptr;
            StorageEntry entry;
            entry.path = path;
            entry.displayName = parts.name;
            entry.mediaType = mediaType;
            if (FAILED(FillStorageObject(*object, entry, false, false, imageCache)))
                return nullptr;
            std::wstring parent;
            SplitStorageParent(path, &parent, nullptr, nullptr);
            object->parentId.SetText(parent);
        } else if (EqualsIgnoringAsciiCase(pathOrUrl.substr(0, 5), L"file:")) {
            // A "file:" text that gave no local path stops here. It would otherwise be handled as
            // a URL and could pass as video.
            return nullptr;
        } else {
            const std::wstring_view extension = UrlExtension(pathOrUrl);
            mediaType = UrlMediaType(extension);
            if (mediaType != stypeAudio && mediaType != stypeVideo && mediaType != stypePlaylist
                && mediaType != stypePicture)
                return nullptr;
            if (FAILED(AddUrlProperties(*object, pathOrUrl, UrlTitle(pathOrUrl, extension))))
                return nullptr;
            object->parentId.SetText({});
        }
        // The id is the text as the caller gave it, not the local path derived from it. These
        // fields are set after both branches, so they replace anything the filling step stored in
        // them.
        object->objectId.SetText(pathOrUrl);
        object->name.SetText(L"item");
        object->namespaceUri.SetText({});
        object->upnpClass.SetText(ClassForMediaType(mediaType));
        return object;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
