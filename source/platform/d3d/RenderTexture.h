#pragma once
// Render textures sized for what the device takes, and texture clears.
#include "platform/d3d/Direct3DDevice9.h"

// Fills level 0 of the texture with the colour.
HRESULT ClearTexture(IDirect3DDevice9* device, IDirect3DTexture9* texture, D3DCOLOR colour);

// A one-level render-target texture of the default pool, cleared to the colour.
// A device that needs powers of two (POW2 without NONPOW2CONDITIONAL) gets
// each side raised to the next one, 2 at least; a square-only device gets the
// larger side for both. realWidth and realHeight receive the size used, even
// when the creation fails.
HRESULT CreateRenderTexture(IDirect3DDevice9* device, UINT width, UINT height, D3DFORMAT format, D3DCOLOR colour,
                            IDirect3DTexture9** texture, UINT* realWidth, UINT* realHeight);
