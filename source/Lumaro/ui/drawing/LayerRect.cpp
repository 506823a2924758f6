/*
 * Turns anchored margins into edges within the parent, then scales the distances between them from
 * raster to output pixels.
 */
#include "Lumaro/ui/drawing/LayerRect.h"

#include <algorithm>
#include <cstdint>

namespace {

// ceil(size x output / raster) in integers, at least 1.
LONG ScaledUp(LONG size, LONG output, LONG raster)
{
    if (raster <= 0)
        return std::max<LONG>(size, 1);
    // Widened to 64 bits before multiplying, so the product cannot overflow. Adding raster - 1
    // rounds up: 5 pixels at 1920 over 1280 give (9600 + 1279) / 1280 = 8 for an exact 7.5.
    const std::int64_t product = std::int64_t{size} * output;
    return static_cast<LONG>(std::max<std::int64_t>((product + raster - 1) / raster, 1));
}

} // namespace

void LayerRect::Anchor(LONG parentWidth, LONG parentHeight, LONG left, LONG right, LONG top, LONG bottom, DWORD flags,
                       LONG rasterWidth, LONG rasterHeight, LONG outputWidth, LONG outputHeight)
{
    Left = (flags & 1) ? parentWidth - left : left;
    Right = (flags & 2) ? right : parentWidth - right;
    Top = (flags & 4) ? parentHeight - top : top;
    Bottom = (flags & 8) ? bottom : parentHeight - bottom;
    // Zeroed first so that an empty rectangle keeps no size from an earlier call.
    Width = Height = 0;
    if (Empty())
        return;
    Width = ScaledUp(Right - Left, outputWidth, rasterWidth);
    Height = ScaledUp(Bottom - Top, outputHeight, rasterHeight);
}
