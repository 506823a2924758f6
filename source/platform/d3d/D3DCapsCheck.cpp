/*
 * Judges a capability record by one long conjunction, so a single missing bit or too small limit
 * rejects the device.
 */
#include "platform/d3d/D3DCapsCheck.h"

namespace D3DCapsCheck {

namespace {

// Every requested bit must be there: asking for 0x5 of the value 0x4 fails, although the two
// overlap.
bool HasAll(DWORD value, DWORD bits)
{
    return (value & bits) == bits;
}

}

bool IsSufficient(const D3DCAPS9& caps)
{
    // One of the two presentation intervals is enough, hence the non-zero test there instead of
    // HasAll.
    return caps.DeviceType == D3DDEVTYPE_HAL
        && (caps.PresentationIntervals & (D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE)) != 0
        && HasAll(caps.PrimitiveMiscCaps, D3DPMISCCAPS_CULLCW)
        && HasAll(caps.SrcBlendCaps, D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCALPHA)
        && HasAll(caps.DestBlendCaps, D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_INVSRCALPHA)
        && HasAll(caps.TextureCaps, D3DPTEXTURECAPS_ALPHA)
        && HasAll(caps.TextureFilterCaps, D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR)
        && HasAll(caps.TextureAddressCaps, D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP)
        && HasAll(caps.TextureOpCaps, D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_MODULATE) && caps.MaxTextureWidth >= 1024
        && caps.MaxTextureHeight >= 1024 && caps.MaxTextureBlendStages >= 3
        && caps.PixelShaderVersion >= D3DPS_VERSION(1, 0) && caps.NumSimultaneousRTs >= 1;
}

}
