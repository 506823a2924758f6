#include "platform/dshow/installed/Rgb32Picture.h"

#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/installed/CodecMediaTypes.h"

#include <cstdlib>
#include <cstring>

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
    if (rows == 0 || pitch < rowBytes || length < rowBytes * rows)
        return false;
    const bool topDownSource = header.biHeight < 0;
    for (size_t row = 0; row < rows; ++row) {
        const size_t sourceRow = topDownSource == topDownTarget ? row : rows - 1 - row;
        std::memcpy(target + row * pitch, sample + sourceRow * rowBytes, rowBytes);
    }
    return true;
}
