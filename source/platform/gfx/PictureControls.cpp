/*
 * Applies saturation, contrast, brightness, hue, sharpness and gamma to a block of pixels in
 * place. AdjustPicture returns early when the controls would change nothing; otherwise it turns
 * them into factors, a gamma table and, if sharpness is off neutral, a plane of luma corrections.
 * Each pixel is then split into luma and two colour differences, which are adjusted apart, joined
 * again, clamped to 8 bits and passed through the gamma table. The corrections must be computed
 * before the pixel loop, since that loop overwrites the pixels they are measured from.
 */
#include "platform/gfx/PictureControls.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace {

// The weights add up to 1, so a grey pixel's luma equals its channels and its colour differences
// vanish but for rounding.
constexpr float kRedWeight = 0.30f;
constexpr float kGreenWeight = 0.59f;
constexpr float kBlueWeight = 0.11f;
// B - Y and R - Y span these widths; dividing by them makes the chroma plane round, so a
// hue turn keeps a colour's strength.
constexpr float kBlueSpan = 2 * (1 - kBlueWeight);
constexpr float kRedSpan = 2 * (1 - kRedWeight);
constexpr long kNeutralShare = 10000;
constexpr long kNeutralSharpness = 5;
constexpr long kSharpestSharpness = 10;
constexpr long kHighestGamma = 500;

float Cubed(float base)
{
    return base * base * base;
}

float Channel(std::uint32_t pixel, int shift)
{
    return static_cast<float>((pixel >> shift) & 0xFF) / 255.0f;
}

// 0 to 255; controls far out of range can make the value infinite or not a number.
std::uint32_t Level(float value)
{
    // The negated test also sends a value that is not a number to 0; infinity is caught by the
    // comparison below, before lround could meet it.
    if (!(value > 0.0f))
        return 0;
    return value >= 1.0f ? 255 : static_cast<std::uint32_t>(std::lround(value * 255.0f));
}

float Luma(std::uint32_t pixel)
{
    return kRedWeight * Channel(pixel, 16) + kGreenWeight * Channel(pixel, 8) + kBlueWeight * Channel(pixel, 0);
}

// Each pixel's luma minus that of its 3 x 3 neighbourhood weighted 1 2 1 both ways (the
// edges repeated), times the amount: what the unsharp mask adds to every channel.
std::vector<float> UnsharpDeltas(const std::uint32_t* pixels, long width, long height, float amount)
{
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<float> luma(count);
    for (size_t i = 0; i < count; ++i)
        luma[i] = Luma(pixels[i]);
    // Clamping the coordinates repeats the edge pixels, which needs a width and height of at least
    // 1.
    auto at = [&](const std::vector<float>& plane, long x, long y) {
        x = std::clamp(x, 0L, width - 1);
        y = std::clamp(y, 0L, height - 1);
        return plane[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    };
    // The blur is done in two passes, across and then down, which together give the 3 x 3 weights.
    // A lone pixel of luma 1 on black becomes 0.5 across and 0.25 after both, so its delta is 0.75
    // times the amount.
    std::vector<float> across(count);
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            across[static_cast<size_t>(y * width + x)] =
                (at(luma, x - 1, y) + 2 * at(luma, x, y) + at(luma, x + 1, y)) / 4;
    std::vector<float> deltas(count);
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x) {
            const float blurred = (at(across, x, y - 1) + 2 * at(across, x, y) + at(across, x, y + 1)) / 4;
            const size_t i = static_cast<size_t>(y * width + x);
            deltas[i] = amount * (luma[i] - blurred);
        }
    return deltas;
}

// 8-bit levels raised to 1 / gamma, gamma counted in hundredths above 1.
std::array<std::uint8_t, 256> GammaTable(long gamma)
{
    // A gamma of 101 gives the exponent 1/2, which lifts level 64 to 128. A gamma of 1 or less
    // gives the exponent 1 and an unchanged table.
    const float exponent = 1.0f / (1.0f + static_cast<float>(std::clamp(gamma, 1L, kHighestGamma) - 1) / 100.0f);
    std::array<std::uint8_t, 256> table{};
    for (size_t level = 0; level < table.size(); ++level)
        table[level] =
            static_cast<std::uint8_t>(std::lround(255.0f * std::pow(static_cast<float>(level) / 255.0f, exponent)));
    return table;
}

} // namespace

// Cubing keeps the sign and makes the controls gentle near neutral. Saturation and contrast give 0
// at 10000 and 1 at 0, with 5000 giving 0.125; above 10000 they turn negative, which strengthens
// the effect. Brightness is neutral at 0.
ColourAdjustFactors ColourAdjustFactorsOf(long saturation, long contrast, long brightness)
{
    return {Cubed(1.0f - static_cast<float>(saturation) / kNeutralShare),
            Cubed(1.0f - static_cast<float>(contrast) / kNeutralShare),
            Cubed(static_cast<float>(brightness) / kNeutralShare)};
}

bool LeavesPictureAsItIs(const PictureControls& controls)
{
    const ColourAdjustFactors factors =
        ColourAdjustFactorsOf(controls.saturation, controls.contrast, controls.brightness);
    // Brightness counts as neutral while it shifts a channel by less than half a level: 1000
    // shifts by about 0.26 and is ignored, 1300 by about 0.56 and is not.
    return controls.contrast == kNeutralShare && controls.saturation == kNeutralShare && controls.hue % 360 == 0
        && controls.sharpness == kNeutralSharpness && controls.gamma <= 1
        && std::fabs(factors.brightness) * 255.0f < 0.5f;
}

void AdjustPicture(const PictureControls& controls, std::uint32_t* pixels, long width, long height)
{
    if (width <= 0 || height <= 0 || LeavesPictureAsItIs(controls))
        return;
    const ColourAdjustFactors factors =
        ColourAdjustFactorsOf(controls.saturation, controls.contrast, controls.brightness);
    // Contrast scales the colour differences along with the luma. A saturation of 20000 has the
    // factor -1 and so doubles them at neutral contrast.
    const float chromaScale = (1 - factors.saturation) * (1 - factors.contrast);
    const float angle = static_cast<float>(controls.hue % 360) * std::numbers::pi_v<float> / 180.0f;
    const float turnCos = std::cos(angle);
    const float turnSin = std::sin(angle);
    const long sharpness = std::clamp(controls.sharpness, 0L, kSharpestSharpness);
    // The amount runs from -1 at sharpness 0, which replaces the luma by its blur, to 1 at
    // sharpness 10. An empty vector stands for no correction.
    const std::vector<float> deltas = sharpness == kNeutralSharpness
        ? std::vector<float>{}
        : UnsharpDeltas(pixels, width, height, static_cast<float>(sharpness - kNeutralSharpness) / kNeutralSharpness);
    const std::array<std::uint8_t, 256> gamma = GammaTable(controls.gamma);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i) {
        const std::uint32_t pixel = pixels[i];
        const float original = Luma(pixel);
        const float luma = original + (deltas.empty() ? 0.0f : deltas[i]);
        // Divided by their spans, the two differences can be rotated as a plane; the spans are
        // multiplied back in afterwards.
        const float blue = (Channel(pixel, 0) - original) / kBlueSpan;
        const float red = (Channel(pixel, 16) - original) / kRedSpan;
        const float turnedBlue = (blue * turnCos - red * turnSin) * kBlueSpan * chromaScale;
        const float turnedRed = (blue * turnSin + red * turnCos) * kRedSpan * chromaScale;
        // Green is solved so that the three weighted offsets cancel, which keeps hue and
        // saturation from changing the luma before clamping.
        const float turnedGreen = -(kRedWeight * turnedRed + kBlueWeight * turnedBlue) / kGreenWeight;
        // Contrast moves the luma towards or away from middle grey: a factor of 1 leaves 0.5
        // everywhere, a negative one spreads the values apart.
        const float adjusted = factors.contrast * 0.5f + (1 - factors.contrast) * luma + factors.brightness;
        // Only the three colour bytes are put together, so the top byte of an adjusted pixel
        // becomes 0.
        pixels[i] = static_cast<std::uint32_t>(gamma[Level(adjusted + turnedRed)]) << 16
            | static_cast<std::uint32_t>(gamma[Level(adjusted + turnedGreen)]) << 8
            | gamma[Level(adjusted + turnedBlue)];
    }
}
