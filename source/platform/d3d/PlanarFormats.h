#pragma once
// The planar 4:2:0 video formats of offscreen plain surfaces, laid out as a Direct3D 9
// driver locks them (platform/gfx/PlanarLayout.h): YV12 (the Y plane, then V, then U,
// each chroma plane at half the pitch) and NV12 (the Y plane, then one plane of U and V
// pairs at the full pitch). A locked surface is one block: the Y plane at pBits with
// the locked pitch (the width rounded up to 16 bytes), the chroma planes right after
// its last row.
#include "platform/d3d/D3D9Types.h"
#include "platform/gfx/PlanarLayout.h"

bool IsPlanarFormat(D3DFORMAT format);

// The layout of a surface of the planar format and size, at its pitch.
PlanarLayout PlanarLayoutOf(D3DFORMAT format, UINT width, UINT height);

// Whether a picture of the size is converted with the BT.709 matrix (high definition:
// wider than 1024 or taller than 576) rather than BT.601, as drivers choose.
bool UsesBt709(UINT width, UINT height);
