/*
 * Recognises the two planar formats, lays them out at a 16-byte pitch and picks the matrix by
 * size.
 */
#include "platform/d3d/PlanarFormats.h"

namespace {
constexpr UINT kPitchAlignment = 16;
}

bool IsPlanarFormat(D3DFORMAT format)
{
    return format == D3DFMT_YV12 || format == D3DFMT_NV12;
}

PlanarLayout PlanarLayoutOf(D3DFORMAT format, UINT width, UINT height)
{
    // A width of 722 gives 737 / 16 * 16 = 736.
    const UINT pitch = (width + kPitchAlignment - 1) / kPitchAlignment * kPitchAlignment;
    return PlanarLayoutOf(format == D3DFMT_NV12 ? PlanarFormat::Nv12 : PlanarFormat::Yv12, pitch, width, height);
}

bool UsesBt709(UINT width, UINT height)
{
    return width > 1024 || height > 576;
}
