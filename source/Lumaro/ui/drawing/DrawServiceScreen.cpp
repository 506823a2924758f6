// What the screen service answers effects: the page time of a control, the raster and
// screen geometry, the group rectangles the drawing is placed in, image textures and
// their extents, and the animation and output switches.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/DrawService.h"
#include "Lumaro/ui/drawing/FrameRenderer.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/resources/ImageTexture.h"
#include "idl/ControlSite.h"

#include <memory>

HRESULT DrawService::GetPageTime(IControlElement* control, float* seconds)
{
    if (!seconds)
        return E_POINTER;
    *seconds = 0.0f;
    ComPtr<IControlSite> site;
    // The zero written above remains as the answer when there is no control or it has no site.
    if (!control || FAILED(control->GetSite(&site)) || !site)
        return E_FAIL;
    return site->GetPageTime(seconds);
}

// Gives the distance from the centre of the output as a fraction of the screen size. With raster
// width 720 and output and screen both 1440 wide, x 0 gives -0.5, 360 gives 0 and 720 gives 0.5.
// With the output only 720 wide on that screen, x 0 gives -0.25.
HRESULT DrawService::RasterToScreen(float x, float y, float* screenX, float* screenY)
{
    if (!screenX || !screenY)
        return E_POINTER;
    const LONG rasterWidth = frame_.RasterWidth(), rasterHeight = frame_.RasterHeight();
    const LONG screenWidth = frame_.ScreenWidth(), screenHeight = frame_.ScreenHeight();
    // All four are divisors below. The output size only multiplies, so it is not tested; on
    // failure neither result is written.
    if (rasterWidth <= 0 || rasterHeight <= 0 || screenWidth <= 0 || screenHeight <= 0)
        return E_UNEXPECTED;
    const float outputWidth = static_cast<float>(frame_.OutputWidth());
    const float outputHeight = static_cast<float>(frame_.OutputHeight());
    *screenX =
        (x * outputWidth / static_cast<float>(rasterWidth) - outputWidth * 0.5f) / static_cast<float>(screenWidth);
    *screenY =
        (y * outputHeight / static_cast<float>(rasterHeight) - outputHeight * 0.5f) / static_cast<float>(screenHeight);
    return S_OK;
}

HRESULT DrawService::GetRasterSize(LONG* width, LONG* height)
{
    if (!width || !height)
        return E_POINTER;
    *width = frame_.RasterWidth();
    *height = frame_.RasterHeight();
    return S_OK;
}

HRESULT DrawService::GetStoredRect(BOOL second, LONG* x, LONG* y, LONG* width, LONG* height)
{
    if (!x || !y || !width || !height)
        return E_POINTER;
    // Same choice and same order of values as in SetGroupRect; a rectangle never set reads as four
    // zeros.
    const LONG* rect = second ? secondRect_ : groupRect_;
    *x = rect[0];
    *y = rect[1];
    *width = rect[2];
    *height = rect[3];
    return S_OK;
}

// The values are stored as given, without a check of the size, and stay until the next call for
// the same rectangle.
HRESULT DrawService::SetGroupRect(LONG left, LONG top, LONG width, LONG height, BOOL second)
{
    LONG* rect = second ? secondRect_ : groupRect_;
    rect[0] = left;
    rect[1] = top;
    rect[2] = width;
    rect[3] = height;
    return S_OK;
}

HRESULT DrawService::InternImageTexture(const wchar_t* name, ImageTexture** texture)
{
    if (!texture)
        return E_POINTER;
    *texture = nullptr;
    // No name means no texture: the caller gets success with a null pointer and must be ready for
    // it.
    if (!name || !*name)
        return S_OK;
    auto entry = std::make_unique<ImageTexture>();
    entry->name = name;
    Page* const loadingPage = engine_.Pages().LoadingPage();
    // The lock covers the acquisition count and both texture tables; the new entry is still
    // private to this call before that.
    CriticalSectionLock hold(engineLock_);
    // Counted for each request with a name, before the tables are consulted.
    engine_.Resources().CountAcquisition();
    FrameState& state = frame_.Drawing();
    // A new texture is loaded and made by the next device set-up (once its page is shown).
    ImageTextureTable* loading = loadingPage ? &state.loadingTextures[loadingPage] : nullptr;
    *texture = InternResource(state.imageTextures, loading, std::move(entry));
    return S_OK;
}

HRESULT DrawService::GetImageExtent(const ImageTexture* texture, float* u, float* v)
{
    if (!u || !v)
        return E_POINTER;
    // Without a texture u and v keep what the caller put there, so they need a sensible value
    // before the call.
    if (!texture)
        return S_OK;
    // The device set-up records the extents when it makes the texture.
    CriticalSectionLock hold(engineLock_);
    *u = texture->scaleX;
    *v = texture->scaleY;
    return S_OK;
}

HRESULT DrawService::IsAnimationDisabled(BOOL* disabled)
{
    if (!disabled)
        return E_POINTER;
    *disabled = engine_.AnimationDisabled() ? TRUE : FALSE;
    return S_OK;
}

// A zero flag always answers FALSE; otherwise the answer is TRUE in every mode except osmVMR9.
HRESULT DrawService::UsesSurfaceOutput(BOOL flag, BOOL* result)
{
    if (!result)
        return E_POINTER;
    *result = flag && frame_.DisplayMode() != osmVMR9 ? TRUE : FALSE;
    return S_OK;
}
