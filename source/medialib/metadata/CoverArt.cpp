/*
 * Puts a given picture in place as an object's cover, or takes the cover away when no picture is
 * given. SetDroppedCover chooses the target path, writes or deletes the file there, and then
 * records the outcome in the store, in the object in memory and last in the store's folder art.
 * The ResourceInfo filled by SavePicture carries the result through these steps; left empty, it
 * makes them remove only.
 */
#include "medialib/metadata/CoverArt.h"

#include "platform/com/AsciiCase.h"
#include <unistd.h>

#include <cwchar>
#include <memory>
#include <new>

#include "common/sqlite/TransactionGuard.h"
#include "medialib/art/FolderArt.h"
#include "medialib/art/SaveImageAsJpeg.h"
#include "medialib/art/Thumbnail.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/metadata/AlbumArt.h"
#include "medialib/metadata/ResourceInfo.h"
#include "medialib/metadata/ResourceTyping.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/paths/PathSplit.h"
#include "platform/fs/CompanionFile.h"
#include "platform/gfx/Bitmap.h"
#include "platform/text/Utf.h"

namespace {

// The cover beside the object's file: the name the readers would pick, in the
// spelling that exists, else in lower case.
bool CoverBesideFile(const MediaObject& object, std::wstring& target)
{
    // For "/films/Up/VIDEO_TS/VIDEO_TS.IFO" the parent is the "VIDEO_TS" folder, so the target
    // becomes "/films/Up/folder.jpg"; "/films/trip.avi" gives "/films/trip.jpg". An object without
    // a file has no such place.
    const std::wstring_view file = object.GetElementValue(L"res", L"");
    if (file.empty())
        return false;
    const PathParts parts = SplitPath(file);
    std::wstring folder = parts.drive + parts.folder;
    std::wstring name = parts.name + L".jpg";
    if (EqualsIgnoringAsciiCase(parts.name, L"VIDEO_TS") && EqualsIgnoringAsciiCase(parts.extension, L".ifo")) {
        // The DVD's folder is the one holding "VIDEO_TS", or the IFO's own folder.
        std::wstring parent;
        if (ParentFolder(file, parent)) {
            const PathParts folderParts = SplitPath(parent);
            if (EqualsIgnoringAsciiCase(folderParts.name, L"VIDEO_TS") && folderParts.extension.empty())
                folder = folderParts.drive + folderParts.folder;
        }
        name = L"folder.jpg";
    }
    if (!FindCompanionFile(folder, name, target))
        target = folder + name;
    return true;
}

// The text is used only if it is a number to its very end: "12" gives 12, while "12a" and an empty
// text give -1.
std::int64_t ObjectIdOf(const MediaObject& object)
{
    if (object.objectId.id >= 0)
        return object.objectId.id;
    const std::wstring& text = object.objectId.GetText();
    wchar_t* end = nullptr;
    const long long id = std::wcstoll(text.c_str(), &end, 10);
    return end != text.c_str() && *end == L'\0' ? id : -1;
}

// Saves the picture at target; the resource then describes the saved JPEG.
HRESULT SavePicture(IStream* picture, const std::wstring& target, ImageCache* imageCache, ResourceInfo& art)
{
    // The caller may have read from the stream before, so it is rewound first.
    if (FAILED(picture->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr)))
        return E_FAIL;
    std::unique_ptr<Bitmap> bitmap;
    // Decoding comes before saving, so data that is no picture fails before the target is written.
    if (FAILED(Bitmap::FromStream(picture, &bitmap)) || bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0)
        return E_FAIL;
    art.path = target;
    // Works from the path, which therefore has to be set first.
    TypeResourceFromPath(art, true);
    art.width = static_cast<DWORD>(bitmap->GetWidth());
    art.height = static_cast<DWORD>(bitmap->GetHeight());
    ULONGLONG size = 0;
    ComPtr<IStream> jpeg;
    if (!SaveImageAsJpeg(picture, target, 1, &size, jpeg.GetAddressOf()))
        return E_FAIL;
    art.size = size;
    art.pictureStream = jpeg;
    art.resolved = TRUE;
    ThumbnailRecord thumbnail;
    thumbnail.path = target;
    thumbnail.source = jpeg;
    thumbnail.width = art.width;
    thumbnail.height = art.height;
    // Works from the saved JPEG and its known measures; its result is ignored, as the cover itself
    // is already in place.
    CreateThumbnailJpeg(&thumbnail, imageCache);
    return S_OK;
}

} // namespace

HRESULT CoverArt::SetDroppedCover(MediaObject& object, std::wstring_view name,
                                  const std::vector<std::wstring>* qualifiers, int kind, bool asRes, IStream* picture,
                                  std::wstring_view artFolder, MediaStore* store, ImageCache* imageCache)
{
    try {
        std::wstring target;
        // Kind -1 means beside the object's file; other kinds go to the art folder under name and
        // qualifiers.
        if (kind == -1 ? !CoverBesideFile(object, target)
                       : !FolderArt::BuildArtPath(artFolder, kind, name, qualifiers, true, target))
            return E_INVALIDARG;
        ResourceInfo art;
        // Without a picture the file and its cache entry are removed. The result of unlink is not
        // looked at, so a cover that was not there is no error.
        if (picture) {
            if (FAILED(SavePicture(picture, target, imageCache, art)))
                return E_FAIL;
        } else {
            ::unlink(WideToUtf8(target).c_str());
            if (imageCache)
                imageCache->RemoveEntry(target);
        }
        const std::int64_t objectId = ObjectIdOf(object);
        if (store) {
            // SetAlbumArtUri joins this transaction, so its change lasts only with the commit
            // here.
            TransactionGuard guard(store);
            HRESULT hr = guard.Begin();
            if (SUCCEEDED(hr))
                hr = AlbumArt::SetAlbumArtUri(store, nullptr, objectId, art, asRes);
            if (SUCCEEDED(hr))
                hr = guard.Commit();
            if (FAILED(hr))
                return hr;
        }
        // The object in memory follows only after the store has committed, so a store failure
        // leaves it unchanged.
        const HRESULT hr = AlbumArt::SetAlbumArtUri(nullptr, &object, objectId, art, asRes);
        if (FAILED(hr) || !store)
            return hr;
        return store->BuildFolderArt();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}
