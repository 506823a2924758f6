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
    PlanarLayout layout;
    layout.pitch = (width + kPitchAlignment - 1) / kPitchAlignment * kPitchAlignment;
    layout.chromaWidth = (width + 1) / 2;
    layout.chromaHeight = (height + 1) / 2;
    layout.interleaved = format == D3DFMT_NV12;
    const size_t luma = static_cast<size_t>(layout.pitch) * height;
    if (layout.interleaved) {
        layout.chromaPitch = layout.pitch;
        layout.uOffset = layout.vOffset = luma;
        layout.bytes = luma + static_cast<size_t>(layout.chromaPitch) * layout.chromaHeight;
        return layout;
    }
    layout.chromaPitch = layout.pitch / 2;
    const size_t chroma = static_cast<size_t>(layout.chromaPitch) * layout.chromaHeight;
    layout.vOffset = luma;
    layout.uOffset = luma + chroma;
    layout.bytes = luma + 2 * chroma;
    return layout;
}

bool UsesBt709(UINT width, UINT height)
{
    return width > 1024 || height > 576;
}
