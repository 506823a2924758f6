// The theme's 3D wait cursor, drawn over the page by the frame's composition: lit by a
// point light, turning by its animation, fading in and out over five frames.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/DeviceTextures.h"
#include "Lumaro/ui/drawing/FrameRenderer.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/skin/Theme.h"

namespace {

// The easing of the fade: p x (p x (p x A + B) + C).
constexpr float kEaseA = 1.0f, kEaseB = -2.7f, kEaseC = 2.7f;
// Tied to the 0.2 that each step adds to the fade in DrawWaitCursorModel: 5 x 0.2 = 1. Changing
// one without the other would end the fade early or cut it off.
constexpr int kFadeSteps = 5;

// The zero alpha does not make the model transparent: SetTextureStates takes the output alpha from
// the texture alone.
D3DCOLORVALUE Colour(const float rgb[3])
{
    return D3DCOLORVALUE{rgb[0], rgb[1], rgb[2], 0};
}

// Sets up fixed-function lighting from the rows of waitCursorLight: row 0 is the light's position
// and rows 2 to 4 its colours. Row 1 is the eye point, which DrawWaitCursorModel uses for the
// view.
void SetModelStates(IDirect3DDevice9* device, const Theme& theme)
{
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
    // Lighting needs unit normals, and a scale in the model's transforms would otherwise change
    // its brightness.
    device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    device->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    // With every source set to the material, colours stored in the vertices have no effect, even
    // though D3DRS_COLORVERTEX is on.
    for (D3DRENDERSTATETYPE source : {D3DRS_AMBIENTMATERIALSOURCE, D3DRS_DIFFUSEMATERIALSOURCE,
                                      D3DRS_SPECULARMATERIALSOURCE, D3DRS_EMISSIVEMATERIALSOURCE})
        device->SetRenderState(source, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, TRUE);
    const float* light = theme.waitCursorLight[0];
    D3DLIGHT9 point;
    InitPointLight(&point, D3DLIGHT_POINT, D3DVECTOR{light[0], light[1], light[2]}, Colour(theme.waitCursorLight[2]),
                   Colour(theme.waitCursorLight[3]), Colour(theme.waitCursorLight[4]));
    device->SetLight(0, &point);
    device->LightEnable(0, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
}

void SetTextureStates(IDirect3DDevice9* device)
{
    // Mixes by the diffuse alpha: at 0.25 the result is a quarter lit colour and three quarters
    // texture.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BLENDDIFFUSEALPHA);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    for (D3DSAMPLERSTATETYPE address : {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_ADDRESSW})
        device->SetSamplerState(0, address, D3DTADDRESS_WRAP);
    for (D3DSAMPLERSTATETYPE filter : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER})
        device->SetSamplerState(0, filter, D3DTEXF_LINEAR);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The lighting and texture stages above work only in the fixed-function pipeline, so a shader
    // left bound by an earlier draw must go.
    device->SetPixelShader(nullptr);
    device->SetVertexShader(nullptr);
}

// Puts back only these states and light 0. Culling, blending, filtering, the material sources and
// the null shaders stay as the model left them, so a later draw must set what it relies on.
void ResetModelStates(IDirect3DDevice9* device)
{
    for (D3DRENDERSTATETYPE state : {D3DRS_LIGHTING, D3DRS_ZENABLE, D3DRS_SPECULARENABLE, D3DRS_MULTISAMPLEANTIALIAS,
                                     D3DRS_COLORVERTEX, D3DRS_AMBIENT})
        device->SetRenderState(state, 0);
    device->LightEnable(0, FALSE);
}

// Scales 80 raster pixels to output pixels and rounds an odd result up to even: output 1000 on
// raster 720 gives 80000 / 720 = 111, so 112. The raster must not be zero, which the caller
// checks.
LONG EvenScaled(LONG output, LONG raster)
{
    LONG size = 80 * output / raster;
    return size % 2 ? size + 1 : size;
}

} // namespace

// Returns S_OK only when the model was drawn. S_FALSE comes either before the size and progress
// are written, once the cursor is fully hidden, or after, when there is no device or model.
HRESULT FrameRenderer::DrawWaitCursorModel(IDirect3DDevice9* device, LONG size, LONG* active, LONG* width, LONG* height,
                                           float* progress, float* easedProgress)
{
    if (!active || !width || !height || !progress || !easedProgress)
        return E_POINTER;
    CriticalSectionLock hold(engineLock_);
    FrameState& state = *drawing_;
    // A request is taken once and then cleared to -1. Showing restarts the animation from its
    // beginning, while hiding lets it run on through the fade.
    if (state.waitCursorRequest >= 0) {
        if (state.waitCursorRequest == 1)
            state.waitCursorModel.ResetTime();
        state.waitCursorHidden = state.waitCursorRequest == 0;
        state.waitCursorStep = 0;
        state.waitCursorRequest = -1;
    }
    *active = 0;
    // A new FrameState starts hidden at step 5, so nothing is drawn until a show request arrives.
    if (state.waitCursorHidden && state.waitCursorStep >= kFadeSteps)
        return S_FALSE;
    VARIANT_BOOL osdShown = VARIANT_FALSE;
    engine_.IsOSDOn(&osdShown);
    *active = osdShown != VARIANT_FALSE ? 1 : 0;
    *width = *height = 80;
    if (rasterWidth_ > 0) {
        *width = EvenScaled(outputWidth_, rasterWidth_);
        *height = rasterHeight_ > 0 ? EvenScaled(outputHeight_, rasterHeight_) : 80;
    }
    // Counted per call and before the device check, so the fade moves on even when nothing can be
    // drawn. While the cursor is shown the count passes 5, hence the limit below.
    ++state.waitCursorStep;
    float p = std::min(state.waitCursorStep * 0.2f, 1.0f);
    // Rises fast and then levels off: p = 0.2 gives 0.44, 0.4 gives 0.712 and 1 gives exactly 1.
    float eased = p * (p * (p * kEaseA + kEaseB) + kEaseC);
    // Hiding mirrors the curve: the first step gives 0.8 and 0.56, the fifth gives 0 for both, and
    // the next call returns early.
    if (state.waitCursorHidden) {
        p = 1 - p;
        eased = 1 - eased;
    }
    *progress = p;
    *easedProgress = eased;
    if (!device || !state.waitCursorModel.Root())
        return S_FALSE;

    // The frame's composition draws the cursor outside any page: the global theme's.
    const Theme& theme = engine_.Resources().GlobalTheme();
    // The model needs its own transforms, so the current ones are kept here and put back after the
    // draw. A return added in between would leave the device with the cursor's camera.
    D3DXMATRIX savedWorld, savedView, savedProjection, identity, view, projection;
    device->GetTransform(D3DTS_WORLD, &savedWorld);
    device->GetTransform(D3DTS_VIEW, &savedView);
    device->GetTransform(D3DTS_PROJECTION, &savedProjection);
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    SetModelStates(device, theme);
    const float* eye = theme.waitCursorLight[1];
    const D3DXVECTOR3 from{eye[0], eye[1], eye[2]}, at{0, 0, 0}, up{0, 1, 0};
    D3DXMatrixLookAtLH(&view, &from, &at, &up);
    device->SetTransform(D3DTS_VIEW, &view);
    // A larger target against the cursor's size widens the view volume and so shrinks the model:
    // size 224 with width 112 gives 2 x 0.6666667 = 1.333.
    D3DXMatrixPerspectiveLH(&projection, static_cast<float>(size) / *width * 0.6666667f,
                            static_cast<float>(size) / *height * 0.6666667f, 1, 100);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    // A fixed amount per drawn frame, not elapsed time, so the turning speed follows the frame
    // rate.
    state.waitCursorModel.Advance(0.02, nullptr);
    SetTextureStates(device);
    state.waitCursorModel.Draw();
    device->SetTransform(D3DTS_WORLD, &savedWorld);
    device->SetTransform(D3DTS_VIEW, &savedView);
    device->SetTransform(D3DTS_PROJECTION, &savedProjection);
    ResetModelStates(device);
    return S_OK;
}
