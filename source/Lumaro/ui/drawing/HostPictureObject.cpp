/*
 * Turns a control's request record into the content of one image layer and draws that layer on
 * demand. Request fills it from picture paths and RequestText from a string; the draw methods then
 * hand the layer this object along with the position. The layer's placement only points at the
 * style held here, so a style has to outlive the placement that names it.
 */
#include "Lumaro/ui/drawing/HostPictureObject.h"

#include "Lumaro/ui/OsdEngine.h"

#include <algorithm>
#include <iterator>

HRESULT HostPictureObject::Draw(LONG x, LONG y, IEffectStack* layer)
{
    return layer_.Draw(x, y, 0, layer, static_cast<IOsdPictureObject*>(this));
}

HRESULT HostPictureObject::DrawClipped(LONG x, LONG y, LONG clipX, LONG clipY, LONG clipWidth, LONG clipHeight,
                                       IEffectStack* layer)
{
    return layer_.DrawClipped(x, y, 0, clipX, clipY, clipWidth, clipHeight, layer,
                              static_cast<IOsdPictureObject*>(this));
}

HRESULT HostPictureObject::Request(const PictureObjectRequest* request)
{
    if (!request)
        return E_POINTER;
    const auto* mask = static_cast<const ImageDefinition*>(request->mask);
    const auto* mat = static_cast<const ImageDefinition*>(request->mat);
    const auto* secondMat = static_cast<const ImageDefinition*>(request->secondMat);
    // A second mat equal to the first counts as none, so both the comparison and the keys below
    // see a single mat.
    if (secondMat == mat)
        secondMat = nullptr;
    // The layer keeps the last placement's style until this request replaces it.
    std::unique_ptr<ImageLayerStyle> previous;
    // Definitions are compared by address. An unchanged set keeps the same style object; a changed
    // one gets a new address for certain, because the old style is still alive while the new one
    // is allocated.
    if (mask != style_->mask || mat != style_->overlay || secondMat != style_->secondOverlay) {
        previous = std::move(style_);
        style_ = std::make_unique<ImageLayerStyle>();
        style_->mask = mask;
        style_->overlay = mat;
        style_->secondOverlay = secondMat;
    }
    ImageLayerPlacement placement;
    placement.style = style_.get();
    // A second mat draws the fallback picture apart, even where it is the picture itself.
    placement.keyA = mat;
    // Mat A alone gives the keys A and A; mats A and B give A and B; no mats give two nulls.
    placement.keyB = secondMat ? secondMat : mat;
    placement.parentWidth = request->width;
    placement.parentHeight = request->height;
    // The record orders its margins left, right, top, bottom, not in the order of a RECT.
    placement.left = request->margins[0];
    placement.right = request->margins[1];
    placement.top = request->margins[2];
    placement.bottom = request->margins[3];
    placement.anchors = static_cast<DWORD>(request->marginMask);
    std::copy(std::begin(request->matMargins), std::end(request->matMargins), placement.margins);
    const LONG warp[4] = {request->perspectiveLeft[0], request->perspectiveLeft[1], request->perspectiveRight[0],
                          request->perspectiveRight[1]};
    std::copy(std::begin(warp), std::end(warp), placement.warp);
    placement.keepAspect = request->keepAspect != FALSE;
    placement.crop = request->crop != FALSE;
    const HRESULT result =
        layer_.SetImages(request->path ? request->path : L"", request->fallback ? request->fallback : L"",
                         request->thumbnail != FALSE, request->asynchronous != FALSE, placement, false);
    if (FAILED(result))
        return result;
    // The success codes swap here: the layer's 1, numerically S_FALSE, becomes S_OK, and its 0
    // becomes S_FALSE. SUCCEEDED cannot tell the two apart.
    return result == 1 ? S_OK : S_FALSE;
}

// Leaves style_ alone and returns the layer's result as it is, without the mapping that Request
// applies.
HRESULT HostPictureObject::RequestText(const PictureTextRequest* request)
{
    if (!request)
        return E_POINTER;
    return layer_.SetText(request->text ? request->text : L"", static_cast<const ThemeFont*>(request->font),
                          static_cast<const ImageDefinition*>(request->mask), request->width, request->height,
                          static_cast<float>(request->angle), static_cast<float>(request->shiftX),
                          static_cast<float>(request->shiftY));
}

HRESULT HostPictureObject::InvalidateCache()
{
    // Not while the frame draws from the pictures.
    CriticalSectionLock hold(engine_.EngineLock());
    layer_.ReleaseTextures();
    return S_OK;
}
