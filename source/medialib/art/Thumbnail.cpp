#include "medialib/art/Thumbnail.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "common/LocalTime.h"
#include "medialib/art/EncodeBitmap.h"
#include "medialib/art/PictureProducts.h"
#include "medialib/art/PictureReadAhead.h"
#include "medialib/store/ImageCache.h"
#include "platform/com/MemoryStream.h"
#include "platform/fs/FileAttributes.h"
#include "platform/gfx/Bitmap.h"

namespace {

HRESULT EncodeJpeg(const Bitmap& picture, ComPtr<IStream>& stream, DWORD* size)
{
    std::uint64_t encodedSize = 0;
    if (HRESULT result = EncodeBitmap(picture, L"image/jpeg", stream, &encodedSize); FAILED(result))
        return result;
    *size = static_cast<DWORD>(encodedSize);
    return S_OK;
}

bool ReadFileTimeAndSize(const std::wstring& path, std::int64_t* time, ULONGLONG* size)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    *time = static_cast<std::int64_t>(FileTimeToUInt64(data.ftLastWriteTime));
    *size = (ULONGLONG{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    return true;
}

// The number of FreshThumbnailHold objects alive on this thread, and the picture
// files whose entries were found fresh or stored under a hold: the cache, the time and
// the size each entry was checked against.
thread_local int freshHolds = 0;
struct CheckedEntry {
    const ImageCache* cache = nullptr;
    std::int64_t time = 0;
    DWORD size = 0;
};
thread_local std::map<std::wstring, CheckedEntry> checkedEntries;

bool CheckedUnderHold(const std::wstring& path, const ImageCache* imageCache, std::int64_t time, DWORD size)
{
    if (freshHolds == 0)
        return false;
    const auto found = checkedEntries.find(path);
    return found != checkedEntries.end() && found->second.cache == imageCache && found->second.time == time
        && found->second.size == size;
}

void NoteChecked(const std::wstring& path, const ImageCache* imageCache, std::int64_t time, DWORD size)
{
    if (freshHolds > 0)
        checkedEntries.insert_or_assign(path, CheckedEntry{imageCache, time, size});
}

HRESULT StoreStreamSource(ThumbnailRecord* request, ImageCache* imageCache)
{
    std::int64_t time = 0;
    ULONGLONG fileSize = 0;
    if (!ReadFileTimeAndSize(request->path, &time, &fileSize))
        time = static_cast<std::int64_t>(GetLocalFileTime());

    ComPtr<IStream> stored = request->source;
    DWORD storedSize = 0;
    DWORD width = request->width;
    DWORD height = request->height;
    if (width <= kThumbnailSide && height <= kThumbnailSide) {
        STATSTG statistics{};
        if (HRESULT result = stored->Stat(&statistics, STATFLAG_NONAME); FAILED(result))
            return result;
        storedSize = static_cast<DWORD>(statistics.cbSize.QuadPart);
    } else {
        if (HRESULT result = stored->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr); FAILED(result))
            return result;
        std::unique_ptr<Bitmap> picture;
        if (HRESULT result = Bitmap::FromStream(stored.Get(), &picture, DecodeOptions{kThumbnailSide, kThumbnailSide});
            FAILED(result))
            return result;
        std::unique_ptr<Bitmap> thumbnail;
        if (HRESULT result = ScaleToThumbnail(*picture, &thumbnail); FAILED(result))
            return result;
        if (HRESULT result = EncodeJpeg(*thumbnail, stored, &storedSize); FAILED(result))
            return result;
        width = static_cast<DWORD>(thumbnail->GetWidth());
        height = static_cast<DWORD>(thumbnail->GetHeight());
    }
    if (HRESULT result = imageCache->Put(request->path, false, time, storedSize, stored.Get()); FAILED(result))
        return result;
    // The entry no longer holds what the file's check found.
    checkedEntries.erase(request->path);
    request->modifyTime = time;
    request->size = storedSize;
    request->width = width;
    request->height = height;
    return S_OK;
}

// Whether the cache holds the picture's thumbnail made from the file as it is (the
// same write time and size); reading it marks it as used, as storing it again would.
bool HasFreshEntry(const std::wstring& path, ImageCache* imageCache, std::int64_t time, DWORD size)
{
    std::int64_t storedTime = 0;
    DWORD storedSize = 0;
    ComPtr<IStream> stream;
    return imageCache->Get(path, false, time, size, &storedTime, &storedSize, stream.GetAddressOf()) == S_FALSE
        && stream && storedTime == time && storedSize == size;
}

// Decodes the picture file, scales it down to a thumbnail and stores it as JPEG under
// the file's time and size; a thumbnail made ahead of these bytes is taken instead.
HRESULT EncodeThumbnail(const std::wstring& path, std::int64_t time, DWORD size, ImageCache* imageCache)
{
    std::vector<std::uint8_t> bytes;
    if (HRESULT result = Bitmap::ReadFileBytes(path, &bytes); FAILED(result))
        return result;
    ComPtr<IStream> stored;
    std::vector<std::uint8_t> madeAhead;
    PictureReadAhead* readAhead = ThreadPictureReadAhead();
    if (readAhead && readAhead->TakeThumbnail(bytes, &madeAhead)) {
        if (HRESULT result = MemoryStream::Create(std::move(madeAhead), stored.GetAddressOf()); FAILED(result))
            return result;
    } else if (HRESULT result = MakeFileThumbnail(bytes, stored); FAILED(result)) {
        return result;
    }
    return imageCache->Put(path, false, time, size, stored.Get());
}

// The entry keeps the picture file's own time and size, read before the picture, which
// the readers of the cache compare with the file's. A picture that many files share (a
// folder's "folder.jpg") is made once while it stays unchanged.
HRESULT StoreFileSource(ThumbnailRecord* request, ImageCache* imageCache)
{
    std::int64_t time = 0;
    ULONGLONG fileSize = 0;
    if (!ReadFileTimeAndSize(request->path, &time, &fileSize))
        return E_FAIL;
    const auto size = static_cast<DWORD>(fileSize);
    if (!CheckedUnderHold(request->path, imageCache, time, size)) {
        if (!HasFreshEntry(request->path, imageCache, time, size)) {
            if (HRESULT result = EncodeThumbnail(request->path, time, size, imageCache); FAILED(result))
                return result;
        }
        NoteChecked(request->path, imageCache, time, size);
    }
    request->modifyTime = time;
    request->size = size;
    return S_OK;
}

} // namespace

bool HasFreshThumbnail(const std::wstring& path, ImageCache* imageCache)
{
    std::int64_t time = 0;
    ULONGLONG size = 0;
    std::int64_t storedTime = 0;
    DWORD storedSize = 0;
    return imageCache && ReadFileTimeAndSize(path, &time, &size)
        && imageCache->GetEntryInfo(path, &storedTime, &storedSize) == S_FALSE && storedTime == time
        && storedSize == static_cast<DWORD>(size);
}

FreshThumbnailHold::FreshThumbnailHold()
{
    ++freshHolds;
}

FreshThumbnailHold::~FreshThumbnailHold()
{
    if (--freshHolds == 0)
        checkedEntries.clear();
}

HRESULT CreateThumbnailJpeg(ThumbnailRecord* request, ImageCache* imageCache)
{
    if (!request || !imageCache || request->done)
        return S_FALSE;
    const HRESULT result =
        request->source ? StoreStreamSource(request, imageCache) : StoreFileSource(request, imageCache);
    if (SUCCEEDED(result))
        request->done = true;
    return result;
}
