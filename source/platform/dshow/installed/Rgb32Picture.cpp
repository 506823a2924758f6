/*
 * Validates RGB32 video types, copies their pictures between row orders, and builds and recognises
 * the type that a picture source offers. The sign of the bitmap height carries the row order
 * throughout, so the size checks and the copy use its absolute value.
 */
#include "platform/dshow/installed/Rgb32Picture.h"

#include "platform/dshow/core/Formats.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/installed/CodecMediaTypes.h"

#include <cstdlib>
#include <cstring>

namespace {
// A video header with room for a palette.
constexpr ULONG kSourceFormatBlockSize = 1128;
} // namespace

const BITMAPINFOHEADER* Rgb32HeaderOf(const AM_MEDIA_TYPE& type)
{
    if (type.majortype != MEDIATYPE_Video || type.subtype != MEDIASUBTYPE_RGB32)
        return nullptr;
    const BITMAPINFOHEADER* header = BitmapHeaderOf(type);
    if (!header || header->biBitCount != 32 || header->biWidth < 1 || header->biWidth > kMaxPictureSide
        || header->biHeight == 0 || std::labs(static_cast<long>(header->biHeight)) > kMaxPictureSide)
        return nullptr;
    return header;
}

bool CopyPictureRows(const BITMAPINFOHEADER& header, const BYTE* sample, size_t length, BYTE* target, size_t pitch,
                     bool topDownTarget)
{
    const size_t rowBytes = static_cast<size_t>(header.biWidth) * 4;
    const size_t rows = static_cast<size_t>(std::labs(static_cast<long>(header.biHeight)));
    // With these checks passed, no read goes beyond length, and rows in the target cannot overlap.
    if (rows == 0 || pitch < rowBytes || length < rowBytes * rows)
        return false;
    const bool topDownSource = header.biHeight < 0;
    for (size_t row = 0; row < rows; ++row) {
        // Equal row orders copy straight through; different ones mirror the index, so with 480
        // rows target row 0 takes source row 479.
        const size_t sourceRow = topDownSource == topDownTarget ? row : rows - 1 - row;
        std::memcpy(target + row * pitch, sample + sourceRow * rowBytes, rowBytes);
    }
    return true;
}

bool MakeRgb32SourceType(LONG width, LONG height, CMediaType* type)
{
    const DWORD imageSize = static_cast<DWORD>(width) * static_cast<DWORD>(height) * 4;
    // The type is built in a local object, so the caller's stays unchanged if the format block
    // cannot be allocated.
    CMediaType offered(MEDIATYPE_Video);
    BYTE* block = offered.AllocFormatBuffer(kSourceFormatBlockSize);
    if (!block)
        return false;
    // Fields not set below, such as the rectangles, the frame time and the palette, stay zero.
    std::memset(block, 0, kSourceFormatBlockSize);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(block);
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 32;
    info->bmiHeader.biCompression = BI_RGB;
    info->bmiHeader.biSizeImage = imageSize;
    offered.SetFormatType(FORMAT_VideoInfo);
    offered.SetSubtype(MEDIASUBTYPE_RGB32);
    offered.SetSampleSize(imageSize);
    offered.SetTemporalCompression(FALSE);
    *type = offered;
    return true;
}

bool IsRgb32SourceType(const CMediaType* type)
{
    // Looks at the type's fields and the presence of a format block; bit depth and picture size in
    // the header are checked by Rgb32HeaderOf.
    return type && type->majortype == MEDIATYPE_Video && type->bFixedSizeSamples && type->subtype == MEDIASUBTYPE_RGB32
        && type->Format();
}
