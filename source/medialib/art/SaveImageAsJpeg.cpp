/*
 * Encodes a picture as JPEG and delivers it as a file, a memory stream or both. SaveImageAsJpeg
 * starts from a stream and takes a copy made ahead when the thread's PictureReadAhead has one for
 * the same bytes; SaveBitmapAsJpeg starts from a decoded bitmap. Both end in StoreJpeg, which
 * reports the size, writes the file and passes the stream on, in that order.
 */
#include "medialib/art/SaveImageAsJpeg.h"

#include <memory>
#include <vector>

#include "common/LocalTime.h"
#include "medialib/art/EncodeBitmap.h"
#include "medialib/art/PictureProducts.h"
#include "medialib/art/PictureReadAhead.h"
#include "medialib/art/WriteStreamToFile.h"
#include "platform/com/ComPtr.h"
#include "platform/com/MemoryStream.h"
#include "platform/gfx/Bitmap.h"

namespace {

// The picture's JPEG copy; one made ahead of these bytes is taken instead.
HRESULT EncodeJpeg(IStream* picture, ComPtr<IStream>& jpeg)
{
    // The caller may have read from the stream already, so its position is not relied on.
    const LARGE_INTEGER start{};
    if (FAILED(picture->Seek(start, STREAM_SEEK_SET, nullptr)))
        return E_FAIL;
    std::vector<std::uint8_t> bytes;
    if (HRESULT hr = Bitmap::ReadStreamBytes(picture, &bytes); FAILED(hr))
        return hr;
    std::vector<std::uint8_t> madeAhead;
    PictureReadAhead* readAhead = ThreadPictureReadAhead();
    if (readAhead && readAhead->TakeJpegCopy(bytes, &madeAhead))
        return MemoryStream::Create(std::move(madeAhead), jpeg.GetAddressOf());
    return MakeJpegCopy(bytes, jpeg);
}

int StoreJpeg(ComPtr<IStream> jpeg, std::wstring_view target, bool writeFile, bool overwrite, ULONGLONG* size,
              IStream** jpegStream)
{
    if (size) {
        // The size is reported before the file is written, so it may be set even when the call
        // then returns 0.
        STATSTG statistics{};
        if (FAILED(jpeg->Stat(&statistics, STATFLAG_NONAME)))
            return 0;
        *size = statistics.cbSize.QuadPart;
    }
    if (writeFile && !WriteStreamToFile(jpeg.Get(), target, overwrite))
        return 0;
    if (jpegStream) {
        // Writing the file may have moved the position. Detach then hands the reference over to
        // the caller, who must release it.
        const LARGE_INTEGER start{};
        jpeg->Seek(start, STREAM_SEEK_SET, nullptr);
        *jpegStream = jpeg.Detach();
    }
    return 1;
}

} // namespace

int SaveImageAsJpeg(IStream* picture, std::wstring_view target, int overwrite, ULONGLONG* size, IStream** jpegStream)
{
    if (!picture)
        return 0;
    bool writeFile = true;
    if (!overwrite && FileExists(target)) {
        // Nothing is decoded on this path, and size is not filled in.
        if (!jpegStream)
            return 1;
        // The stream is still wanted, so the picture is encoded but the existing file is left
        // alone.
        writeFile = false;
    }
    ComPtr<IStream> jpeg;
    if (FAILED(EncodeJpeg(picture, jpeg)))
        return 0;
    return StoreJpeg(std::move(jpeg), target, writeFile, overwrite != 0, size, jpegStream);
}

int SaveBitmapAsJpeg(const Bitmap& bitmap, std::wstring_view target, ULONGLONG* size, IStream** jpegStream)
{
    ComPtr<IStream> jpeg;
    if (FAILED(EncodeBitmap(bitmap, L"image/jpeg", jpeg)))
        return 0;
    return StoreJpeg(std::move(jpeg), target, true, true, size, jpegStream);
}
