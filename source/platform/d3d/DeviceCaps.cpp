/*
 * Fills a Direct3D capability structure from fixed flags and from limits read out of the current
 * OpenGL ES context, so a context must be current on the calling thread.
 */
#include "platform/d3d/DeviceCaps.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <atomic>

namespace {

// Atomic, as it may be set on one thread while another fills the capabilities.
std::atomic<DWORD> extraTextureCaps{0};

// Yields 0 when GL leaves the value untouched or reports nothing positive.
DWORD GlLimit(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value > 0 ? static_cast<DWORD>(value) : 0;
}

}

void SetExtraTextureCapsForTests(DWORD textureCaps)
{
    extraTextureCaps = textureCaps;
}

// Fields not assigned here keep what the caller put there.
void FillDeviceCaps(int contextMajor, D3DCAPS9* caps)
{
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    caps->PrimitiveMiscCaps = D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
    const DWORD blend = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA;
    caps->SrcBlendCaps = blend;
    caps->DestBlendCaps = blend;
    caps->TextureCaps = D3DPTEXTURECAPS_ALPHA | extraTextureCaps.load();
    caps->TextureFilterCaps = D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR;
    caps->TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP;
    caps->TextureOpCaps = D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_MODULATE;
    caps->MaxTextureWidth = GlLimit(GL_MAX_TEXTURE_SIZE);
    caps->MaxTextureHeight = caps->MaxTextureWidth;
    // Direct3D 9 blends at most eight texture stages.
    caps->MaxTextureBlendStages = std::min<DWORD>(GlLimit(GL_MAX_TEXTURE_IMAGE_UNITS), 8);
    // The context's major version becomes the shader version: 3 gives 3.0.
    caps->PixelShaderVersion = D3DPS_VERSION(static_cast<DWORD>(contextMajor), 0);
    caps->NumSimultaneousRTs = GlLimit(GL_MAX_DRAW_BUFFERS);
    caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
}
