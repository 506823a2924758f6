/*
 * Gives a category's container its picture and makes sure a thumbnail is attempted for it.
 * AddCategoryPicture first searches the image folder; only a music album without a hit there falls
 * back on the item's own picture through TakeOverItemPicture. Both ways leave the file's path in
 * the PlacedPicture, which the thumbnail step at the end reads.
 */
#include "medialib/store/import/CategoryPicture.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "medialib/art/FolderArt.h"
#include "medialib/art/Thumbnail.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/MediaInfoProperties.h"
#include "medialib/metadata/PlaceArtPicture.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/MediaStore.h"

namespace {

// A new album without a picture of its own takes over the item's album art: saved
// into the art folder under the album and its first artist, with the item pointing
// at the saved file.
HRESULT TakeOverItemPicture(MediaStore& store, std::int64_t itemId, std::wstring_view title, MediaObject& container,
                            PlacedPicture& picture)
{
    std::vector<std::wstring> artists;
    HRESULT hr = store.GetPropertyValues(store.GetWellKnownIds()[WellKnownName::Artist], itemId, &artists);
    std::int64_t textRowId = -1;
    std::int64_t valueId = -1;
    std::wstring itemPicture;
    // S_FALSE means a picture was found. S_OK returns here too and counts as success with nothing
    // to take over.
    if (FAILED(hr) || (hr = store.ReadItemPicture(itemId, &textRowId, &valueId, &itemPicture)) != S_FALSE)
        return hr;
    const std::wstring name(title);
    // A picture that cannot be placed is no error: the container just stays without one.
    if (!PlaceArtPicture(store, itemPicture, artMusicAlbum, -1, &name, &artists, picture))
        return S_OK;
    // The item is pointed at the saved file first; if that fails, the container gets no element.
    if (FAILED(hr = store.ReplaceArtUri(textRowId, valueId, picture.resource.path)))
        return hr;
    return container.AddElement(MakeInfoElement(kAlbumArtName, picture.resource.path));
}

HRESULT AddPictureResource(ResourceInfo& picture, MediaObject& container)
{
    // Must come before the element is built, since its attributes are drawn from the type and size
    // found here.
    picture.ResolveTypeAndSize();
    std::unique_ptr<MediaElement> element;
    const HRESULT hr = MediaInfo::BuildResAttributes(picture, true, &element);
    return FAILED(hr) ? hr : container.AddElement(std::move(element));
}

}

HRESULT AddCategoryPicture(MediaStore& store, int kind, std::int64_t itemId, std::wstring_view title,
                           MediaObject& container)
{
    try {
        PlacedPicture picture;
        std::wstring found;
        HRESULT hr = S_OK;
        if (FolderArt::FindCategoryImage(store.GetImageFolder(), kind, title, found)) {
            picture.resource.path = found;
            // Albums carry their picture as an album art URI, the other kinds as a "res" element.
            hr = kind == artMusicAlbum ? container.AddElement(MakeInfoElement(kAlbumArtName, found))
                                       : AddPictureResource(picture.resource, container);
        } else if (kind == artMusicAlbum && itemId != -1) {
            hr = TakeOverItemPicture(store, itemId, title, container, picture);
        }
        if (FAILED(hr))
            return hr;
        // Skipped when placing the picture already made the thumbnail, and when no picture was
        // found. The result is ignored, so a failed thumbnail does not fail the category.
        if (!picture.resource.path.empty() && !picture.thumbnailMade) {
            ThumbnailRecord thumbnail;
            thumbnail.path = picture.resource.path;
            CreateThumbnailJpeg(&thumbnail, ImageCache::ForCurrentThread());
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
