#pragma once
// The engine's Direct3D building blocks: system-memory surfaces for uploads and
// the wait cursor's point light. Render textures are the platform layer's
// (platform/d3d/RenderTexture.h).
#include "platform/d3d/Direct3DDevice9.h"

// An offscreen plain surface of the system-memory pool.
HRESULT CreateSystemMemorySurface(IDirect3DDevice9* device, UINT width, UINT height, D3DFORMAT format,
                                  IDirect3DSurface9** surface);

// A light of the type at the position with the three colours (alphas 0), shining
// along the normalised position, range 1000, attenuation 1, 0, 0, and no
// falloff, theta or phi.
void InitPointLight(D3DLIGHT9* light, D3DLIGHTTYPE type, const D3DVECTOR& position, const D3DCOLORVALUE& diffuse,
                    const D3DCOLORVALUE& ambient, const D3DCOLORVALUE& specular);
