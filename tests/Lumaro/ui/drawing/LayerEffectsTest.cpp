// The overlay mode's pixel rules for a layer's colour effects, and the constant-alpha
// blend that puts a layer onto its target.
#include "Lumaro/ui/drawing/LayerEffects.h"

#include <gtest/gtest.h>

namespace layer_effects_test {

void Fill(DibSurface& surface, std::uint32_t pixel)
{
    std::fill(surface.Bits, surface.Bits + surface.Width * surface.Height, pixel);
}

TEST(LayerEffectsTest, CrossFadeColourAddAndSaturationFollowTheGdiRules)
{
    DibSurface red, blue;
    ASSERT_EQ(red.Create(nullptr, 4, 4), S_OK);
    ASSERT_EQ(blue.Create(nullptr, 4, 4), S_OK);
    Fill(red, 0xFFFF0000);
    Fill(blue, 0xFF0000FF);

    LayerEffects effects;
    EXPECT_FALSE(effects.NeedsCombining());
    effects.crossFade[3] = 0.5f;
    effects.colourAdd[0] = 0.1f;
    effects.colourAdd[1] = 0.2f;
    effects.saturation[3] = 0.0f;
    // Only the alpha component of a saturation acts in the GDI modes.
    effects.saturation[0] = 0.7f;
    EXPECT_TRUE(effects.NeedsCombining());
    std::vector<std::uint32_t> scratch(4, 0);
    CombineOverlayPixels(effects, red, &blue, 1, 1, 2, 2, scratch);
    // (127.5, 0, 127.5) + (25.5, 51, 0) to grey: 153 x 0.3 + 51 x 0.59 + 127.5 x 0.11 = 90.
    for (std::uint32_t pixel : scratch)
        EXPECT_EQ(pixel, 0xFF5A5A5Au);

    // Without a second picture the first fades out; a full cross-fade adds to the
    // highlight already in the scratch.
    LayerEffects fade;
    fade.crossFade[3] = 0.5f;
    std::vector<std::uint32_t> faded(1, 0);
    CombineOverlayPixels(fade, red, nullptr, 0, 0, 1, 1, faded);
    EXPECT_EQ(faded[0] >> 24, 128u);
    LayerEffects add;
    std::vector<std::uint32_t> highlight(1, 0xFF202020);
    CombineOverlayPixels(add, red, nullptr, 0, 0, 1, 1, highlight);
    EXPECT_EQ(highlight[0], 0xFFFF2020u);
}

TEST(LayerEffectsTest, AlphaBlendWeighsTheSourceByTheConstantAlpha)
{
    DibSurface target;
    ASSERT_EQ(target.Create(nullptr, 4, 2), S_OK);
    Fill(target, 0xFF000000);
    const std::uint32_t source[2] = {0xFF5A5A5A, 0x00000000};
    AlphaBlendWithAlpha(128, &target, RECT{0, 0, 4, 1}, source, 2, 2, 1);
    // Stretched from two pixels to four: the opaque half at 50%, the clear half leaves
    // the target as it was.
    EXPECT_EQ(target.Bits[0], 0xFF2D2D2Du);
    EXPECT_EQ(target.Bits[1], 0xFF2D2D2Du);
    EXPECT_EQ(target.Bits[2], 0xFF000000u);
    EXPECT_EQ(target.Bits[4], 0xFF000000u);
    AlphaBlendWithAlpha(255, nullptr, RECT{0, 0, 4, 1}, source, 2, 2, 1);
}

} // namespace layer_effects_test
