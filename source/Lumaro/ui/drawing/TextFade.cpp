#include "Lumaro/ui/drawing/TextFade.h"

#include <algorithm>

namespace {

// The share of the transparent end colour at the eight steps into a fading edge.
constexpr float kFadeCurve[8] = {0.837311f, 0.683676f, 0.540741f, 0.410151f,
                                 0.293553f, 0.192593f, 0.108916f, 0.044170f};
constexpr int kBlendEntries = 20;

} // namespace

std::unique_ptr<Brush> MakeFadeBrush(std::uint32_t argb, float width, float height, bool fadeLeft, bool fadeRight,
                                     bool fadeTop, bool fadeBottom, float charWidth, float charHeight)
{
    bool fadeStart = false, fadeEnd = false;
    PointF end;
    float g = 0;
    if ((fadeTop || fadeBottom) && height > 0) {
        fadeStart = fadeTop;
        fadeEnd = fadeBottom;
        end = {0, height};
        g = charHeight / height;
    } else if ((fadeLeft || fadeRight) && width > 0) {
        fadeStart = fadeLeft;
        fadeEnd = fadeRight;
        end = {width, 0};
        g = 1.5f * charWidth / width;
    } else {
        return std::make_unique<SolidBrush>(argb);
    }
    g = std::clamp(g, 0.0f, 1.0f);

    float positions[kBlendEntries] = {};
    float factors[kBlendEntries] = {};
    factors[0] = fadeStart ? 1 : 0;
    for (int i = 1; i <= 8; ++i) {
        positions[i] = fadeStart ? g * i / 9 : 0;
        factors[i] = fadeStart ? kFadeCurve[i - 1] : 0;
    }
    positions[9] = fadeStart ? g : std::min(g, 1 - g);
    positions[10] = 1 - g;
    for (int i = 11; i <= 18; ++i) {
        positions[i] = fadeEnd ? 1 - g * (19 - i) / 9 : 0;
        factors[i] = fadeEnd ? kFadeCurve[18 - i] : 0;
    }
    positions[19] = 1;
    factors[19] = fadeEnd ? 1 : 0;
    // The end side's table starts at 0 without a fade, and the sides overlap when g
    // passes one half: each position is taken at least as far as the one before.
    for (int i = 1; i < kBlendEntries; ++i)
        positions[i] = std::max(positions[i], positions[i - 1]);
    positions[kBlendEntries - 1] = 1;

    auto brush = std::make_unique<LinearGradientBrush>(PointF{0, 0}, end, argb, argb & 0x00FFFFFFu);
    brush->SetBlend(factors, positions, kBlendEntries);
    brush->SetWrapMode(WrapModeTile);
    return brush;
}
