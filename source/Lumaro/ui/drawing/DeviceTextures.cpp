/*
 * Creates system-memory surfaces on a Direct3D 9 device and fills in light descriptions from the
 * caller's values, clearing the structure first so that fields not set here are zero.
 */
#include "Lumaro/ui/drawing/DeviceTextures.h"

namespace {

D3DCOLORVALUE WithoutAlpha(const D3DCOLORVALUE& colour)
{
    return {colour.r, colour.g, colour.b, 0.0f};
}

}

HRESULT CreateSystemMemorySurface(IDirect3DDevice9* device, UINT width, UINT height, D3DFORMAT format,
                                  IDirect3DSurface9** surface)
{
    if (device == nullptr)
        return E_POINTER;
    return device->CreateOffscreenPlainSurface(width, height, format, D3DPOOL_SYSTEMMEM, surface, nullptr);
}

void InitPointLight(D3DLIGHT9* light, D3DLIGHTTYPE type, const D3DVECTOR& position, const D3DCOLORVALUE& diffuse,
                    const D3DCOLORVALUE& ambient, const D3DCOLORVALUE& specular)
{
    *light = {};
    light->Type = type;
    light->Diffuse = WithoutAlpha(diffuse);
    light->Specular = WithoutAlpha(specular);
    light->Ambient = WithoutAlpha(ambient);
    light->Position = position;
    // The direction is the position scaled to length 1, pointing from the origin towards the
    // position: (0, 3, 4) becomes (0, 0.6, 0.8).
    D3DXVec3Normalize(&light->Direction, &position);
    light->Range = 1000.0f;
    light->Attenuation0 = 1.0f;
}
