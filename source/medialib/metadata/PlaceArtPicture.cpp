/*
 * Turns one picture into a JPEG at a path worked out from the object, and describes the result in
 * a resource record. The picture is opened as a stream, measured, rewound and saved, in that
 * order, and the same stream stays in the record. The record gets its path only after the save has
 * succeeded. The thumbnail and the copies for further artists come last, and their outcome does
 * not change the answer.
 */
#include "medialib/metadata/PlaceArtPicture.h"

#include <memory>
#include <new>
#include <vector>

#include "medialib/art/ArtFolderLayout.h"
#include "medialib/art/FolderArt.h"
#include "medialib/art/SaveImageAsJpeg.h"
#include "medialib/art/Thumbnail.h"
#include "medialib/metadata/ResourceTyping.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/MediaStore.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageMeasures.h"

namespace {

ComPtr<IStream> OpenPicture(std::wstring_view path, ImageCache* imageCache)
{
    ComPtr<IStream> stream;
    const std::wstring text(path);
    // Only S_FALSE together with a stream counts as a cache hit; any other answer falls through to
    // the file.
    if (imageCache && imageCache->Get(text, false, 0, 0, nullptr, nullptr, stream.GetAddressOf()) == S_FALSE && stream)
        return stream;
    stream.Reset();
    // The result is not looked at: when the file cannot be opened the stream stays null, which
    // PlaceArtPicture tests.
    SHCreateStreamOnFileEx(text.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, 0, FALSE, nullptr, stream.GetAddressOf());
    return stream;
}

bool BuildTarget(MediaStore& store, int kind, std::int64_t objectId, const std::wstring* name,
                 const std::vector<std::wstring>* artists, std::wstring& target)
{
    std::wstring text;
    if (kind == -1) {
        if (store.ReadOwnPropertyText(objectId, WellKnownName::Res, &text) != S_FALSE || text.empty())
            return false;
        // The slash is added only when missing: "D:/Music" and "D:/Music/" both give
        // "D:/Music/folder.jpg".
        target = text + (text.ends_with(L'/') ? L"folder.jpg" : L"/folder.jpg");
        return true;
    }
    if (name)
        text = *name;
    else if (FAILED(store.ReadOwnPropertyText(objectId, WellKnownName::Title, &text)))
        return false;
    return !text.empty() && FolderArt::BuildArtPath(store.GetImageFolder(), kind, text, artists, true, target)
        && EnsureArtFolders(store.GetImageFolder());
}

// The picture's size from its header, as its decode would give it; a picture whose
// header does not tell is decoded.
bool MeasureOpenedPicture(IStream* picture, int* width, int* height)
{
    std::vector<std::uint8_t> bytes;
    if (FAILED(Bitmap::ReadStreamBytes(picture, &bytes)))
        return false;
    if (ImageMeasures measures; SUCCEEDED(ReadImageMeasures(bytes, &measures))) {
        *width = measures.width;
        *height = measures.height;
        return true;
    }
    std::unique_ptr<Bitmap> bitmap;
    if (FAILED(Bitmap::FromBytes(bytes, &bitmap)))
        return false;
    *width = bitmap->GetWidth();
    *height = bitmap->GetHeight();
    return true;
}

bool Rewind(IStream* stream)
{
    return SUCCEEDED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr));
}

}

bool PlaceArtPicture(MediaStore& store, std::wstring_view picturePath, int kind, std::int64_t objectId,
                     const std::wstring* name, const std::vector<std::wstring>* artists, PlacedPicture& record)
{
    try {
        ImageCache* imageCache = ImageCache::ForCurrentThread();
        ResourceInfo& resource = record.resource;
        resource.pictureStream = OpenPicture(picturePath, imageCache);
        IStream* picture = resource.pictureStream.Get();
        int width = 0;
        int height = 0;
        if (!picture || !MeasureOpenedPicture(picture, &width, &height) || width <= 0 || height <= 0)
            return false;
        // Both measures are above 0 here, so the casts to an unsigned type keep their values.
        resource.width = static_cast<DWORD>(width);
        resource.height = static_cast<DWORD>(height);
        STATSTG statistics{};
        if (SUCCEEDED(picture->Stat(&statistics, STATFLAG_NONAME)))
            resource.size = statistics.cbSize.QuadPart;

        std::wstring target;
        if (!BuildTarget(store, kind, objectId, name, artists, target))
            return false;
        ULONGLONG size = 0;
        // Measuring has read from the stream, so it must go back to the start before the save
        // reads it again.
        if (!Rewind(picture) || !SaveImageAsJpeg(picture, target, 0, &size, nullptr))
            return false;
        // The size reported by the save replaces that of the source stream; a reported 0 leaves
        // the source's size in place.
        if (size != 0)
            resource.size = size;
        resource.path = target;
        resource.resolved = TRUE;
        TypeResourceFromPath(resource, true);

        ThumbnailRecord thumbnail;
        thumbnail.path = target;
        CreateThumbnailJpeg(&thumbnail, imageCache);
        record.thumbnailMade = thumbnail.done;
        // The copies are named by album and artist, so they need both passed in; a name that
        // BuildTarget read from the object's title does not lead to copies.
        if (kind == artMusicAlbum && artists && name)
            FolderArt::CopyAlbumArt(target, store.GetImageFolder(), *name, artists);
        return true;
    } catch (const std::bad_alloc&) {
        // Memory can run out after the path was set, for instance while the thumbnail is made;
        // clearing it keeps false paired with an empty path.
        record.resource.path.clear();
        return false;
    }
}
