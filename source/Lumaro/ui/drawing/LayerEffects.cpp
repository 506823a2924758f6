/*
 * Does in software what the layer shader does on the device, for surfaces of premultiplied pixels.
 * CombineOverlayPixels turns each pixel into straight colour, applies cross-fade, colour add and
 * saturation in the shader's order, and stores it premultiplied in the scratch.
 * AlphaBlendWithAlpha then stretches such pixels over the target rectangle and blends them with
 * one constant alpha. NeedsCombining tells the caller whether the first step would change
 * anything.
 */
#include "Lumaro/ui/drawing/LayerEffects.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Channels not multiplied by alpha, on a scale of 0 to 255, kept as floats so that rounding
// happens once, in Premultiply.
struct Straight {
    float a, r, g, b;
};

Straight Unpremultiply(std::uint32_t pixel)
{
    const float a = static_cast<float>(pixel >> 24);
    // Alpha 0 has no colour to recover and would divide by zero.
    if (a == 0)
        return {0, 0, 0, 0};
    const float scale = 255.0f / a;
    return {a, ((pixel >> 16) & 0xFF) * scale, ((pixel >> 8) & 0xFF) * scale, (pixel & 0xFF) * scale};
}

std::uint32_t Premultiply(const Straight& p)
{
    auto channel = [](float v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
    const std::uint32_t a = channel(p.a);
    // Adding 127 rounds to the nearest value. Colour is multiplied by the clamped, rounded alpha,
    // so no channel ends up above it, which the blending relies on.
    auto times = [&](float c) { return static_cast<std::uint32_t>((channel(c) * a + 127) / 255); };
    return (a << 24) | (times(p.r) << 16) | (times(p.g) << 8) | times(p.b);
}

} // namespace

// The comparisons are exact, since 1 and 0 are the values that leave a pixel alone. Modulation is
// left out because the caller passes it on as the constant alpha; the grey weights matter only
// once saturation differs from 1.
bool LayerEffects::NeedsCombining() const
{
    return crossFade[3] != 1 || colourAdd[0] != 0 || colourAdd[1] != 0 || colourAdd[2] != 0 || saturation[3] != 1;
}

void CombineOverlayPixels(const LayerEffects& effects, const DibSurface& source0, const DibSurface* source1, int x,
                          int y, int width, int height, std::vector<std::uint32_t>& scratch)
{
    scratch.resize(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    const float fade = effects.crossFade[3];
    const float saturation = effects.saturation[3];
    const bool addColour = effects.colourAdd[0] != 0 || effects.colourAdd[1] != 0 || effects.colourAdd[2] != 0;
    // Positions outside a surface read as transparent, so the second surface may be smaller than
    // the first.
    auto at = [](const DibSurface& surface, int px, int py) -> std::uint32_t {
        if (!surface.Bits || px < 0 || py < 0 || px >= surface.Width || py >= surface.Height)
            return 0;
        return surface.Bits[static_cast<size_t>(py) * surface.Width + px];
    };
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            std::uint32_t& out = scratch[static_cast<size_t>(row) * width + column];
            const Straight s0 = Unpremultiply(at(source0, x + column, y + row));
            Straight p;
            // This branch is the one that reads the scratch, so a highlight has to be in it before
            // the call.
            if (fade == 1) {
                // Added to what the scratch holds, with saturation.
                const Straight held = Unpremultiply(out);
                p = {std::min(255.0f, held.a + s0.a), std::min(255.0f, held.r + s0.r), std::min(255.0f, held.g + s0.g),
                     std::min(255.0f, held.b + s0.b)};
            } else if (source1) {
                const Straight s1 = Unpremultiply(at(*source1, x + column, y + row));
                p = {s0.a * fade + s1.a * (1 - fade), s0.r * fade + s1.r * (1 - fade), s0.g * fade + s1.g * (1 - fade),
                     s0.b * fade + s1.b * (1 - fade)};
            } else {
                // The same mix as above with a fully transparent second picture.
                p = {s0.a * fade, s0.r * fade, s0.g * fade, s0.b * fade};
            }
            // An offset of 1 is the full 255. Pixels with alpha 0 get the colour too, but
            // Premultiply multiplies it away.
            if (addColour) {
                p.r = std::clamp(p.r + effects.colourAdd[0] * 255, 0.0f, 255.0f);
                p.g = std::clamp(p.g + effects.colourAdd[1] * 255, 0.0f, 255.0f);
                p.b = std::clamp(p.b + effects.colourAdd[2] * 255, 0.0f, 255.0f);
            }
            if (saturation != 1) {
                const float grey =
                    p.r * effects.greyWeights[0] + p.g * effects.greyWeights[1] + p.b * effects.greyWeights[2];
                // Saturation 0 leaves pure grey; at 0.5 a red of 200 with grey 100 becomes 150.
                // Values above 1 can leave the range, and Premultiply clamps them.
                p.r = p.r * saturation + grey * (1 - saturation);
                p.g = p.g * saturation + grey * (1 - saturation);
                p.b = p.b * saturation + grey * (1 - saturation);
            }
            out = Premultiply(p);
        }
}

// The source stride counts pixels, not bytes, and the target's rows are taken to be exactly Width
// pixels long.
void AlphaBlendWithAlpha(std::uint8_t constantAlpha, DibSurface* target, const RECT& targetRect,
                         const std::uint32_t* source, int sourceStride, int sourceWidth, int sourceHeight)
{
    if (!target || !target->Bits || !source || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    const LONG width = targetRect.right - targetRect.left;
    const LONG height = targetRect.bottom - targetRect.top;
    if (width <= 0 || height <= 0)
        return;
    LONG left = std::max<LONG>(0, targetRect.left), right = std::min<LONG>(target->Width, targetRect.right);
    LONG top = std::max<LONG>(0, targetRect.top), bottom = std::min<LONG>(target->Height, targetRect.bottom);
    const std::optional<Rect> clip = target->Dc ? target->Dc->GetClipRect() : std::nullopt;
    if (clip) {
        left = std::max<LONG>(left, clip->X);
        right = std::min<LONG>(right, clip->X + clip->Width);
        top = std::max<LONG>(top, clip->Y);
        bottom = std::min<LONG>(bottom, clip->Y + clip->Height);
    }
    for (LONG row = top; row < bottom; ++row) {
        // Measured from the rectangle's own top, not the clipped one, so clipping doesn't shift
        // the picture. With top at -4 and 10 source rows over 20, target row 0 reads source row 2.
        const int sourceRow = static_cast<int>((row - targetRect.top) * sourceHeight / height);
        for (LONG column = left; column < right; ++column) {
            const int sourceColumn = static_cast<int>((column - targetRect.left) * sourceWidth / width);
            const std::uint32_t s = source[static_cast<size_t>(sourceRow) * sourceStride + sourceColumn];
            std::uint32_t& d = target->Bits[static_cast<size_t>(row) * target->Width + column];
            // Premultiplied "over" with the constant alpha applied to the source.
            const std::uint32_t sourceAlpha = ((s >> 24) * constantAlpha + 127) / 255;
            std::uint32_t result = 0;
            // Premultiplied pixels let alpha and colour share one formula. Source red 128 with
            // alpha 128 under constant alpha 128 gives 64 for both; over a red of 200 that is 64 +
            // 150 = 214. The limit of 255 keeps a channel from spilling into the next one.
            for (int shift = 0; shift <= 24; shift += 8) {
                const std::uint32_t sc = (((s >> shift) & 0xFF) * constantAlpha + 127) / 255;
                const std::uint32_t dc = (d >> shift) & 0xFF;
                result |= std::min<std::uint32_t>(255, sc + (dc * (255 - sourceAlpha) + 127) / 255) << shift;
            }
            d = result;
        }
    }
}
