#pragma once
// The engine's Direct3D building blocks: render textures sized for the device,
// texture clears, system-memory surfaces for uploads, and the wait cursor's
// point light.
#include "platform/d3d/Direct3DDevice9.h"

// An offscreen plain surface of the system-memory pool.
HRESULT CreateSystemMemorySurface(IDirect3DDevice9* device, UINT width, UINT height, D3DFORMAT format,
                                  IDirect3DSurface9** surface);

// Fills level 0 of the texture with the colour.
HRESULT ClearTexture(IDirect3DDevice9* device, IDirect3DTexture9* texture, D3DCOLOR colour);

// A one-level render-target texture of the default pool, cleared to the colour.
// A device that needs powers of two (POW2 without NONPOW2CONDITIONAL) gets
// each side raised to the next one, 2 at least; a square-only device gets the
// larger side for both. realWidth and realHeight receive the size used, even
// when the creation fails.
HRESULT CreateRenderTexture(IDirect3DDevice9* device, UINT width, UINT height, D3DFORMAT format, D3DCOLOR colour,
                            IDirect3DTexture9** texture, UINT* realWidth, UINT* realHeight);

// A light of the type at the position with the three colours (alphas 0), shining
// along the normalised position, range 1000, attenuation 1, 0, 0, and no
// falloff, theta or phi.
void InitPointLight(D3DLIGHT9* light, D3DLIGHTTYPE type, const D3DVECTOR& position, const D3DCOLORVALUE& diffuse,
                    const D3DCOLORVALUE& ambient, const D3DCOLORVALUE& specular);
