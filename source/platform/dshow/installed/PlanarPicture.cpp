#include "platform/dshow/installed/PlanarPicture.h"

#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/installed/CodecMediaTypes.h"

#include <cstdlib>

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

PlanarPictureLayout PlanarPictureLayoutOf(PlanarFormat format, long rowLength, long rows)
{
    PlanarPictureLayout layout;
    layout.rowLength = rowLength;
    layout.rows = rows;
    layout.chromaRows = (rows + 1) / 2;
    const long luma = rowLength * rows;
    if (format == PlanarFormat::Nv12) {
        layout.chromaRowLength = (rowLength + 1) / 2 * 2;
        layout.uOffset = layout.vOffset = luma;
        layout.bytes = luma + layout.chromaRowLength * layout.chromaRows;
        return layout;
    }
    layout.chromaRowLength = (rowLength + 1) / 2;
    const long chroma = layout.chromaRowLength * layout.chromaRows;
    const bool vFirst = format == PlanarFormat::Yv12;
    layout.vOffset = vFirst ? luma : luma + chroma;
    layout.uOffset = vFirst ? luma + chroma : luma;
    layout.bytes = luma + 2 * chroma;
    return layout;
}

const BITMAPINFOHEADER* PlanarHeaderOf(const AM_MEDIA_TYPE& type, PlanarFormat* format)
{
    if (type.majortype != MEDIATYPE_Video || !PlanarFormatOf(type.subtype, format))
        return nullptr;
    const BITMAPINFOHEADER* header = BitmapHeaderOf(type);
    if (!header || header->biBitCount != 12 || header->biWidth < 1 || header->biWidth > kMaxPictureSide
        || header->biHeight == 0 || std::labs(static_cast<long>(header->biHeight)) > kMaxPictureSide)
        return nullptr;
    return header;
}
