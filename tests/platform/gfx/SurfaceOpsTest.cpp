// Block transfers between memory contexts, clip regions, saved graphics states and
// pictures made from pixels in memory.
#include <gtest/gtest.h>

#include "GfxTestHelpers.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/gfx/Graphics.h"

using namespace gfxtest;

namespace {

struct SelectedPicture {
    std::unique_ptr<Bitmap> bitmap;
    std::unique_ptr<DeviceContext> context;
};

// A picture of straight ARGB pixels selected into a context of its own.
SelectedPicture PictureOf(int width, int height, const std::vector<std::uint32_t>& pixels)
{
    SelectedPicture picture;
    EXPECT_EQ(Bitmap::FromScan0(width, height, width * 4, PixelFormat32bppARGB,
                                reinterpret_cast<const std::uint8_t*>(pixels.data()), &picture.bitmap),
              S_OK);
    EXPECT_EQ(DeviceContext::Create(&picture.context), S_OK);
    picture.context->SelectBitmap(picture.bitmap.get());
    return picture;
}

std::uint32_t Rgb(int r, int g, int b)
{
    return 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8)
        | static_cast<std::uint32_t>(b);
}

TEST(SurfaceOpsTest, AlphaBlendOfHalfTransparentRedOntoWhite)
{
    for (int side : {2, 4}) {
        SCOPED_TRACE(side);
        SelectedPicture target = PictureOf(4, 4, std::vector<std::uint32_t>(16, 0xFFFFFFFFu));
        SelectedPicture red = PictureOf(side, side, std::vector<std::uint32_t>(side * side, 0x80FF0000u));
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        ASSERT_TRUE(AlphaBlend(target.context.get(), 0, 0, 4, 4, red.context.get(), 0, 0, side, side, blend));
        for (std::uint32_t pixel : LockedPixels(*target.bitmap))
            EXPECT_LE(ChannelDistance(pixel, Rgb(255, 128, 128)), 1) << std::hex << pixel;
    }
}

TEST(SurfaceOpsTest, StretchBltCopiesACheckerExactly)
{
    const std::uint32_t a = Rgb(10, 20, 30);
    const std::uint32_t b = 0x40FFFFFFu;
    SelectedPicture checker = PictureOf(2, 2, {a, b, b, a});
    SelectedPicture target = PictureOf(4, 4, std::vector<std::uint32_t>(16, Rgb(255, 0, 0)));
    ASSERT_TRUE(StretchBlt(target.context.get(), 0, 0, 4, 4, checker.context.get(), 0, 0, 2, 2, SRCCOPY));
    const std::vector<std::uint32_t> pixels = LockedPixels(*target.bitmap);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(At(pixels, x, y, 4), ((x / 2 + y / 2) % 2 == 0) ? a : b) << x << "," << y;
    EXPECT_FALSE(StretchBlt(target.context.get(), 0, 0, 4, 4, checker.context.get(), 1, 1, 2, 2, SRCCOPY));
}

TEST(SurfaceOpsTest, ContextClipLimitsTransfersAndRectVisible)
{
    SelectedPicture target = PictureOf(8, 8, std::vector<std::uint32_t>(64, 0));
    SelectedPicture white = PictureOf(1, 1, {0xFFFFFFFFu});
    const Rect clip{2, 2, 3, 3};
    target.context->SetClipRect(&clip);
    ASSERT_TRUE(StretchBlt(target.context.get(), 0, 0, 8, 8, white.context.get(), 0, 0, 1, 1, SRCCOPY));
    const std::vector<std::uint32_t> pixels = LockedPixels(*target.bitmap);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(At(pixels, x, y, 8) != 0, x >= 2 && x < 5 && y >= 2 && y < 5) << x << "," << y;
    const std::pair<Rect, bool> cases[] = {
        {{0, 0, 2, 2}, false},   {{4, 4, 4, 4}, true},  {{5, 0, 3, 8}, false},
        {{-10, 3, 13, 1}, true}, {{3, 3, 0, 1}, false},
    };
    for (const auto& [rect, visible] : cases)
        EXPECT_EQ(target.context->RectVisible(rect), visible) << rect.X << "," << rect.Y;
    target.context->SetClipRect(nullptr);
    EXPECT_TRUE(target.context->RectVisible(Rect{0, 0, 1, 1}));
    EXPECT_FALSE(target.context->RectVisible(Rect{8, 8, 1, 1}));
}

TEST(SurfaceOpsTest, ClipRegionLimitsFillRectangle)
{
    std::unique_ptr<Bitmap> bitmap;
    ASSERT_EQ(Bitmap::Create(10, 10, PixelFormat32bppARGB, &bitmap), S_OK);
    std::unique_ptr<Graphics> graphics;
    ASSERT_EQ(Graphics::FromImage(bitmap.get(), &graphics), S_OK);
    Region region(RectF{0, 0, 2, 2});
    region.Union(RectF{6, 6, 3, 2});
    graphics->SetClip(region);
    ASSERT_EQ(graphics->FillRectangle(SolidBrush(0xFF00FF00u), RectF{0, 0, 10, 10}), S_OK);
    std::vector<std::uint32_t> pixels = LockedPixels(*bitmap);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = (x < 2 && y < 2) || (x >= 6 && x < 9 && y >= 6 && y < 8);
            EXPECT_EQ(At(pixels, x, y, 10), inside ? 0xFF00FF00u : 0u) << x << "," << y;
        }
    Region empty;
    empty.MakeEmpty();
    graphics->SetClip(empty);
    ASSERT_EQ(graphics->FillRectangle(0xFFFF0000u, Rect{0, 0, 10, 10}), S_OK);
    EXPECT_EQ(LockedPixels(*bitmap), pixels);
}

TEST(SurfaceOpsTest, RestoreBringsBackClipAndTransform)
{
    std::unique_ptr<Bitmap> bitmap;
    ASSERT_EQ(Bitmap::Create(10, 10, PixelFormat32bppARGB, &bitmap), S_OK);
    std::unique_ptr<Graphics> graphics;
    ASSERT_EQ(Graphics::FromImage(bitmap.get(), &graphics), S_OK);
    graphics->SetClip(RectF{0, 0, 5, 10});
    graphics->TranslateTransform(2, 0);
    const Matrix saved = graphics->GetTransform();
    const GraphicsState state = graphics->Save();
    graphics->ResetClip();
    ASSERT_EQ(graphics->SetTransform(Matrix{2, 0, 0, 2, 1, 1}), S_OK);
    graphics->Save();
    ASSERT_EQ(graphics->Restore(state), S_OK);
    EXPECT_EQ(graphics->Restore(state), E_INVALIDARG);
    const Matrix restored = graphics->GetTransform();
    EXPECT_EQ(restored.Dx, saved.Dx);
    EXPECT_EQ(restored.M11, saved.M11);
    ASSERT_EQ(graphics->FillRectangle(0xFF0000FFu, Rect{0, 0, 10, 10}), S_OK);
    const std::vector<std::uint32_t> pixels = LockedPixels(*bitmap);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(At(pixels, x, 5, 10), x >= 2 && x < 5 ? 0xFF0000FFu : 0u) << x;
    EXPECT_EQ(graphics->SetTransform(Matrix{0, 0, 0, 0, 0, 0}), E_INVALIDARG);
}

TEST(SurfaceOpsTest, DrawImageOfASourceRectangleAndPicturesFromMemory)
{
    const std::uint32_t quadrants[] = {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255), Rgb(255, 255, 255)};
    std::vector<std::uint32_t> source;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            source.push_back(quadrants[(y / 2) * 2 + x / 2] & 0x00FFFFFFu);
    // 32-bit RGB ignores the top byte; ARGB keeps straight alpha.
    std::unique_ptr<Bitmap> rgb;
    ASSERT_EQ(
        Bitmap::FromScan0(4, 4, 16, PixelFormat32bppRGB, reinterpret_cast<const std::uint8_t*>(source.data()), &rgb),
        S_OK);
    EXPECT_EQ(At(LockedPixels(*rgb), 3, 0, 4), quadrants[1]);
    SelectedPicture argb = PictureOf(1, 1, {0x80402010u});
    EXPECT_EQ(LockedPixels(*argb.bitmap)[0], 0x80402010u);
    EXPECT_EQ(rgb->GetRawFormat(), ImageFormatMemoryBMP);

    std::unique_ptr<Bitmap> target;
    ASSERT_EQ(Bitmap::Create(4, 4, PixelFormat32bppARGB, &target), S_OK);
    std::unique_ptr<Graphics> graphics;
    ASSERT_EQ(Graphics::FromImage(target.get(), &graphics), S_OK);
    graphics->SetInterpolationMode(InterpolationModeNearestNeighbor);
    ASSERT_EQ(graphics->DrawImage(*rgb, RectF{0, 0, 4, 4}, RectF{2, 2, 2, 2}), S_OK);
    for (std::uint32_t pixel : LockedPixels(*target))
        EXPECT_EQ(pixel, quadrants[3]);
}

} // namespace
