#include "Lumaro/ui/drawing/VideoQuad.h"

void FillVideoQuad(const ImageAtlasPlace& place, LONG pageWidth, LONG pageHeight, float aspect, LONG width, LONG height,
                   VideoVertex quad[4])
{
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    float u0 = static_cast<float>(place.originX) / static_cast<float>(pageWidth);
    float u1 = static_cast<float>(place.originX + place.width) / static_cast<float>(pageWidth);
    float v0 = static_cast<float>(place.originY) / static_cast<float>(pageHeight);
    float v1 = static_cast<float>(place.originY + place.height) / static_cast<float>(pageHeight);
    // The picture's height at the target's full width.
    const float fullWidthHeight = w / aspect;
    if (h > fullWidthHeight) {
        // Scaled to the target's height the picture is wider than the target.
        const float scaledWidth = h * aspect;
        const float cut = (u1 - u0) * (scaledWidth - w) / scaledWidth / 2.0f;
        u0 += cut;
        u1 -= cut;
    } else {
        const float cut = (v1 - v0) * (fullWidthHeight - h) / fullWidthHeight / 2.0f;
        v0 += cut;
        v1 -= cut;
    }
    constexpr D3DCOLOR kOpaqueWhite = 0xFFFFFFFF;
    quad[0] = {0, 0, 1, kOpaqueWhite, u0, v0};
    quad[1] = {w, 0, 1, kOpaqueWhite, u1, v0};
    quad[2] = {0, h, 1, kOpaqueWhite, u0, v1};
    quad[3] = {w, h, 1, kOpaqueWhite, u1, v1};
}
