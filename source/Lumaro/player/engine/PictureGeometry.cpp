// The picture geometry: every step truncates to whole pixels as it goes, so a result
// does not depend on the order of later rounding.
#include "Lumaro/player/engine/PictureGeometry.h"

#include "platform/dshow/core/VideoInterfaces.h"

#include <algorithm>
#include <cstdint>

namespace {

LONG TruncatePixels(float value)
{
    return static_cast<LONG>(value);
}

// L x size / 100 compared in whole pixels, the factor itself in fractions.
float AutoZoomFactor(int limit, LONG sourceSize, LONG destSize)
{
    const std::int64_t limitPixels = static_cast<std::int64_t>(limit) * sourceSize / 100;
    if (destSize > limitPixels)
        return static_cast<float>(limit * static_cast<double>(sourceSize) * 0.01 / destSize);
    return 1.0f;
}

LONG ScaleWhole(LONG value, LONG multiplier, LONG divisor)
{
    return static_cast<LONG>(static_cast<std::int64_t>(value) * multiplier / divisor);
}

} // namespace

bool ComputePictureGeometry(const PictureGeometryInput& input, PictureGeometry* geometry)
{
    const LONG srcW = input.sourceWidth;
    const LONG srcH = input.sourceHeight;
    const LONG areaW = input.areaWidth;
    const LONG areaH = input.areaHeight;
    if (srcW <= 0 || srcH <= 0 || areaW <= 0 || areaH <= 0)
        return false;

    const LONG left = TruncatePixels(areaW * input.overscanLeft);
    const LONG right = TruncatePixels(areaW * input.overscanRight);
    const LONG top = TruncatePixels(areaH * input.overscanTop);
    const LONG bottom = TruncatePixels(areaH * input.overscanBottom);
    const LONG visibleW = std::max<LONG>(areaW - left - right, 1);
    const LONG visibleH = std::max<LONG>(areaH - top - bottom, 1);

    const float a = input.pictureAspect;
    float sa = input.screenAspect;
    if (input.compensateWide && input.videoAdjust && a >= 1.7f)
        sa = sa * 4 * (1.0f / 3);
    sa = (static_cast<float>(visibleW) / visibleH) * (static_cast<float>(areaH) / areaW) * sa;

    LONG dw = visibleW;
    LONG dh = visibleH;
    LONG sw = srcW;
    LONG sh = srcH;
    float zoom = input.zoomFactor;
    // A still picture, or a picture without a known shape, is shown as it comes.
    if (input.fitPicture && a > 0 && sa > 0) {
        if (input.zoomMode == pzmFill || input.sideItem) {
            if (sa > a) {
                sh = std::max<LONG>(TruncatePixels(srcH * a / sa), 1);
                zoom = static_cast<float>(srcH) / sh;
            } else {
                sw = std::max<LONG>(TruncatePixels(srcW * sa / a), 1);
                zoom = static_cast<float>(srcW) / sw;
            }
        } else {
            if (sa > a)
                dw = TruncatePixels(visibleW * a / sa);
            else
                dh = TruncatePixels(visibleH * sa / a);
            if (input.zoomMode == pzmAutomatic) {
                float z = 1.0f;
                if (input.autoZoomLimit >= 1 && dw > 0 && dh > 0)
                    z = std::min(AutoZoomFactor(input.autoZoomLimit, srcW, dw),
                                 AutoZoomFactor(input.autoZoomLimit, srcH, dh));
                zoom = z;
            } else if (input.zoomMode != pzmManual) {
                zoom = 1.0f;
            }
            if (input.zoomMode == pzmAutomatic || input.zoomMode == pzmManual) {
                dw = TruncatePixels(dw * zoom);
                dh = TruncatePixels(dh * zoom);
                if (dw > visibleW) {
                    sw = ScaleWhole(visibleW, srcW, dw);
                    dw = visibleW;
                }
                if (dh > visibleH) {
                    sh = ScaleWhole(visibleH, srcH, dh);
                    dh = visibleH;
                }
            }
        }
    }

    LONG x = left + (visibleW - dw) / 2;
    LONG y = top + (visibleH - dh) / 2;
    if (input.videoAdjust) {
        x += input.offsetX;
        y -= input.offsetY;
    }
    geometry->sourceX = (srcW - sw) / 2;
    geometry->sourceY = (srcH - sh) / 2;
    geometry->sourceWidth = sw;
    geometry->sourceHeight = sh;
    geometry->destX = x;
    geometry->destY = y;
    geometry->destWidth = dw;
    geometry->destHeight = dh;
    geometry->zoomFactor = zoom;
    geometry->visibleWidth = visibleW;
    geometry->effectiveScreenAspect = sa;
    return true;
}

Vmr9Placement ExtendForVmr9(const PictureGeometryInput& input, const PictureGeometry& geometry)
{
    Vmr9Placement placement;
    const LONG sw = std::max<LONG>(geometry.sourceWidth, 1);
    const LONG sh = std::max<LONG>(geometry.sourceHeight, 1);
    placement.x = geometry.destX - ScaleWhole(geometry.sourceX, geometry.destWidth, sw);
    placement.y = geometry.destY - ScaleWhole(geometry.sourceY, geometry.destHeight, sh);
    placement.width = ScaleWhole(geometry.destWidth, input.sourceWidth, sw);
    placement.height = ScaleWhole(geometry.destHeight, input.sourceHeight, sh);
    const float sa = geometry.effectiveScreenAspect;
    const float a = input.pictureAspect;
    LONG v = geometry.visibleWidth;
    if (sa > a && sa > 0)
        v = TruncatePixels(geometry.visibleWidth * a / sa);
    placement.scale = v > 0 ? static_cast<float>(placement.width) / v : 1.0f;
    return placement;
}

void ApplyBasicVideoGeometry(IBasicVideo* video, const PictureGeometry& geometry)
{
    LONG x = 0;
    LONG y = 0;
    LONG w = 0;
    LONG h = 0;
    if (FAILED(video->GetSourcePosition(&x, &y, &w, &h)) || x != geometry.sourceX || y != geometry.sourceY
        || w != geometry.sourceWidth || h != geometry.sourceHeight)
        video->SetSourcePosition(geometry.sourceX, geometry.sourceY, geometry.sourceWidth, geometry.sourceHeight);
    if (FAILED(video->GetDestinationPosition(&x, &y, &w, &h)) || x != geometry.destX || y != geometry.destY
        || w != geometry.destWidth || h != geometry.destHeight)
        video->SetDestinationPosition(geometry.destX, geometry.destY, geometry.destWidth, geometry.destHeight);
}
