#pragma once
// The planar 4:2:0 video pictures, laid out in one block: the Y plane's rows at a pitch,
// then the chroma planes, each of half the picture's width and half its rows, rounded
// up. YV12 holds the V plane before the U plane and IYUV (I420) the U plane before the
// V plane, each at half the pitch rounded up; NV12 holds one plane of U and V pairs at
// the pitch rounded up to even. The video decoder's pictures have their rows at the
// picture's width; a Direct3D surface's pitch is its width rounded up to 16.
#include "platform/com/HResult.h"

#include <cstddef>

enum class PlanarFormat { Yv12, Iyuv, Nv12 };

struct PlanarLayout {
    UINT pitch = 0;
    // The chroma planes' width in samples (NV12: in pairs) and their rows.
    UINT chromaWidth = 0;
    UINT chromaHeight = 0;
    // Bytes from one chroma row to the next.
    UINT chromaPitch = 0;
    // NV12: one chroma plane of U and V pairs.
    bool interleaved = false;
    // Where the U and V planes begin (NV12: both the pairs' plane).
    size_t uOffset = 0;
    size_t vOffset = 0;
    size_t bytes = 0;
};

// The layout of a picture of width x height whose Y rows lie pitch bytes apart (at
// least the width).
PlanarLayout PlanarLayoutOf(PlanarFormat format, UINT pitch, UINT width, UINT height);
