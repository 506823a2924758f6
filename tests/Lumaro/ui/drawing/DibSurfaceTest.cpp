// DIB surfaces: made zero-filled with their context, drawn into through graphics made
// on that context, blended from, remade and destroyed.
#include <gtest/gtest.h>

#include "Lumaro/ui/drawing/DibSurface.h"
#include "platform/gfx/Graphics.h"

namespace {

TEST(DibSurfaceTest, CreateMakesAZeroFilledSurfaceSelectedIntoItsContext)
{
    DibSurface surface;
    ASSERT_EQ(surface.Create(nullptr, 7, 3), S_OK);
    EXPECT_EQ(surface.Width, 7);
    EXPECT_EQ(surface.Height, 3);
    EXPECT_EQ(surface.Owned, 1);
    ASSERT_NE(surface.Bits, nullptr);
    EXPECT_EQ(surface.Dc->GetBitmap(), surface.Bitmap.get());
    EXPECT_EQ(surface.PreviousBitmap, nullptr);
    for (int i = 0; i < 7 * 3; ++i)
        EXPECT_EQ(surface.Bits[i], 0u);

    // Drawing through the context lands in Bits, row after row without gaps.
    std::unique_ptr<Graphics> graphics;
    ASSERT_EQ(Graphics::FromDc(surface.Dc.get(), &graphics), S_OK);
    ASSERT_EQ(graphics->FillRectangle(0xFF102030u, Rect{6, 2, 1, 1}), S_OK);
    // Row 2, column 6 is index 2 * 7 + 6 = 20, the last of the 21 pixels, so this holds only with
    // the top row first and no padding between rows.
    EXPECT_EQ(surface.Bits[2 * 7 + 6], 0xFF102030u);

    // Remaking replaces everything; a failed one leaves the record empty.
    ASSERT_EQ(surface.Create(nullptr, 2, 2), S_OK);
    EXPECT_EQ(surface.Bits[3], 0u);
    // The 2 x 2 surface made just before is given up even though this call fails, which the empty
    // fields below confirm.
    EXPECT_EQ(surface.Create(nullptr, 0, 5), E_INVALIDARG);
    EXPECT_EQ(surface.Bits, nullptr);
    EXPECT_EQ(surface.Dc, nullptr);
    EXPECT_EQ(surface.Width, 0);
    EXPECT_EQ(surface.Owned, 0);
    EXPECT_EQ(surface.Create(nullptr, 40000, 1), E_OUTOFMEMORY);
}

TEST(DibSurfaceTest, GraphicsOnTheContextKeepsItsClipAndBlendsOut)
{
    DibSurface text;
    ASSERT_EQ(text.Create(nullptr, 4, 4), S_OK);
    const Rect clip{0, 0, 2, 4};
    // The clip is set before the graphics is made, because the graphics has to take it over from
    // the context. It covers columns 0 and 1 only, so the clear below must leave column 3 at zero.
    text.Dc->SetClipRect(&clip);
    std::unique_ptr<Graphics> graphics;
    ASSERT_EQ(Graphics::FromDc(text.Dc.get(), &graphics), S_OK);
    ASSERT_EQ(graphics->Clear(0x80FF0000u), S_OK);
    EXPECT_NE(text.Bits[0], 0u);
    EXPECT_EQ(text.Bits[3], 0u);

    DibSurface target;
    ASSERT_EQ(target.Create(nullptr, 4, 4), S_OK);
    std::fill_n(target.Bits, 16, 0xFFFFFFFFu);
    // A constant alpha of 255 leaves the weighting to each source pixel's own alpha, and
    // AC_SRC_ALPHA expects colours already multiplied by it.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(AlphaBlend(target.Dc.get(), 0, 0, 4, 4, text.Dc.get(), 0, 0, 4, 4, blend));
    EXPECT_EQ(target.Bits[0] >> 16 & 0xFF, 255u);
    // Half-transparent red over white keeps about 255 * (255 - 128) / 255 = 127 of the green, and
    // the tolerance of 1 allows for rounding. Red gets its own 128 on top of that 127 and stays at
    // 255.
    EXPECT_NEAR(static_cast<int>(target.Bits[0] >> 8 & 0xFF), 127, 1);
    EXPECT_EQ(target.Bits[3], 0xFFFFFFFFu);
}

TEST(DibSurfaceTest, HimetricConvertsAt96PixelsPerInch)
{
    // An inch is 2540 himetric units, so a value becomes value * 96 / 2540, rounded to the nearest
    // pixel: 14 gives 0.53 and so 1, 13 gives 0.49 and so 0, 26 gives 0.98 and so 1.
    const std::pair<SIZE, SIZE> cases[] = {
        {{2540, 5080}, {96, 192}},
        {{0, 1}, {0, 0}},
        {{14, 13}, {1, 0}},
        {{-2540, 26}, {-96, 1}},
    };
    for (const auto& [himetric, pixels] : cases) {
        const SIZE converted = HimetricToPixels(himetric);
        EXPECT_EQ(converted.cx, pixels.cx) << himetric.cx;
        EXPECT_EQ(converted.cy, pixels.cy) << himetric.cy;
    }
}

} // namespace
