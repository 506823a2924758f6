/*
 * Works out by arithmetic alone where the planes of a picture start and how many bytes the block
 * takes.
 */
#include "platform/gfx/PlanarLayout.h"

PlanarLayout PlanarLayoutOf(PlanarFormat format, UINT pitch, UINT width, UINT height)
{
    PlanarLayout layout;
    layout.pitch = pitch;
    layout.chromaWidth = (width + 1) / 2;
    layout.chromaHeight = (height + 1) / 2;
    layout.interleaved = format == PlanarFormat::Nv12;
    const size_t luma = static_cast<size_t>(pitch) * height;
    if (layout.interleaved) {
        // Each row must hold whole pairs: a pitch of 5 gives 6.
        layout.chromaPitch = (pitch + 1) / 2 * 2;
        layout.uOffset = layout.vOffset = luma;
        layout.bytes = luma + static_cast<size_t>(layout.chromaPitch) * layout.chromaHeight;
        return layout;
    }
    layout.chromaPitch = (pitch + 1) / 2;
    const size_t chroma = static_cast<size_t>(layout.chromaPitch) * layout.chromaHeight;
    const bool vFirst = format == PlanarFormat::Yv12;
    layout.vOffset = vFirst ? luma : luma + chroma;
    layout.uOffset = vFirst ? luma + chroma : luma;
    // Both planar formats take the same total; only the order of U and V differs.
    layout.bytes = luma + 2 * chroma;
    return layout;
}
