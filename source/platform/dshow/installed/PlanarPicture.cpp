/*
 * Maps planar subtypes to their formats, computes their plane layout and validates the bitmap
 * header of such types, so that callers get a header whose sides are in range.
 */
#include "platform/dshow/installed/PlanarPicture.h"

#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/installed/CodecMediaTypes.h"

#include <cstdlib>

// On false, format is left as it was.
bool PlanarFormatOf(const GUID& subtype, PlanarFormat* format)
{
    if (subtype == MEDIASUBTYPE_YV12)
        *format = PlanarFormat::Yv12;
    else if (subtype == MEDIASUBTYPE_IYUV || subtype == MEDIASUBTYPE_I420)
        *format = PlanarFormat::Iyuv;
    else if (subtype == MEDIASUBTYPE_NV12)
        *format = PlanarFormat::Nv12;
    else
        return false;
    return true;
}

PlanarLayout PlanarPictureLayoutOf(PlanarFormat format, long rowLength, long rows)
{
    // Rows have no padding, so one number serves as both row length and width.
    const auto length = static_cast<UINT>(rowLength);
    return PlanarLayoutOf(format, length, length, static_cast<UINT>(rows));
}

const BITMAPINFOHEADER* PlanarHeaderOf(const AM_MEDIA_TYPE& type, PlanarFormat* format)
{
    // The format is already written when a later header check returns null, so it counts only with
    // a non-null result.
    if (type.majortype != MEDIATYPE_Video || !PlanarFormatOf(type.subtype, format))
        return nullptr;
    const BITMAPINFOHEADER* header = BitmapHeaderOf(type);
    if (!header || header->biBitCount != 12 || header->biWidth < 1 || header->biWidth > kMaxPictureSide
        || header->biHeight == 0 || std::labs(static_cast<long>(header->biHeight)) > kMaxPictureSide)
        return nullptr;
    return header;
}
