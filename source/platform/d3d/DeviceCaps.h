#pragma once
// The capabilities of an OpenGL ES context current on the calling thread, as the
// adapter and its devices report them.
#include "platform/d3d/D3D9Types.h"

void FillDeviceCaps(int contextMajor, D3DCAPS9* caps);

// Test hook: texture capability bits (D3DPTEXTURECAPS_POW2, _NONPOW2CONDITIONAL,
// _SQUAREONLY) that every device of the process reports besides its own, so that
// callers' size rounding can be tried on OpenGL ES, which takes any size.
void SetExtraTextureCapsForTests(DWORD textureCaps);
