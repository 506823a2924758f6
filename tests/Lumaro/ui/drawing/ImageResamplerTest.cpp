// The image resampler: its reduction counts and weight tables against values worked
// out by hand, the pictures it makes, and the sizes it leaves to Graphics.
#include "Lumaro/ui/drawing/ImageResampler.h"

#include "platform/gfx/Graphics.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::vector<std::uint32_t> Pixels(const std::unique_ptr<Bitmap>& bitmap)
{
    BitmapData data;
    EXPECT_EQ(bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), S_OK);
    const auto* first = static_cast<const std::uint32_t*>(data.Scan0);
    std::vector<std::uint32_t> pixels(first, first + data.Width * data.Height);
    bitmap->UnlockBits(&data);
    return pixels;
}

std::unique_ptr<Bitmap> MakeBitmap(int width, int height, std::uint32_t argb)
{
    std::unique_ptr<Bitmap> bitmap;
    EXPECT_EQ(Bitmap::Create(width, height, PixelFormat32bppARGB, &bitmap), S_OK);
    Graphics(bitmap.get()).Clear(argb);
    return bitmap;
}

// f = 125 / 100 = 1.25, 1/f = 0.8: destination i spans [1.25 i, 1.25 (i + 1)), so the
// pattern repeats every four entries. w0 = trunc((1 - (l - m)) × 0.8 × 256 + 0.5):
//   i = 0: l = 0,    m = 0, o = 1: w0 = trunc(204.8 + 0.5) = 205, w2 = 0, w1 = 51
//   i = 1: l = 1.25, m = 1, o = 2: w0 = trunc(153.6 + 0.5) = 154, w2 = 0, w1 = 102
//   i = 2: l = 2.5,  m = 2, o = 3: w0 = trunc(102.4 + 0.5) = 102, w2 = 0, w1 = 154
//   i = 3: l = 3.75, m = 3, o = 5: w0 = trunc(51.2 + 0.5) = 51, w2 = trunc(0 + 0.5) = 0, w1 = 205
// and the last entry, i = 99: l = 123.75, m = 123 = n - 2, so the taps shift to
// 122..124 with weights (0, w0, w1) = (0, 51, 205).
TEST(ImageResamplerTest, ReductionAndWeightsOfAThousandToAHundred)
{
    EXPECT_EQ(ReductionCount(1000, 100), 3);
    EXPECT_EQ(1000 >> 3, 125);
    EXPECT_EQ(ReductionCount(100, 100), 0);
    EXPECT_EQ(ReductionCount(199, 100), 0);
    EXPECT_EQ(ReductionCount(200, 100), 1);

    std::vector<ResampleTap> taps;
    BuildResampleTaps(125, 100, 4, &taps);
    ASSERT_EQ(taps.size(), 100u);
    const std::uint16_t pattern[4][3] = {{205, 51, 0}, {154, 102, 0}, {102, 154, 0}, {51, 205, 0}};
    const int firstPixel[4] = {0, 1, 2, 3};
    for (int i = 0; i < 99; ++i) {
        SCOPED_TRACE(i);
        const int group = i / 4;
        EXPECT_EQ(taps[i].offset, (group * 5 + firstPixel[i % 4]) * 4);
        for (int k = 0; k < 3; ++k)
            for (int channel = 0; channel < 4; ++channel)
                EXPECT_EQ(taps[i].weights[k][channel], pattern[i % 4][k]);
    }
    EXPECT_EQ(taps[99].offset, 122 * 4);
    const std::uint16_t last[3] = {0, 51, 205};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(taps[99].weights[k][0], last[k]);

    // The same size: one pixel each, (256, 0, 0), the last two shifted.
    BuildResampleTaps(5, 5, 1, &taps);
    const int offsets[5] = {0, 1, 2, 2, 2};
    const std::uint16_t weights[5][3] = {{256, 0, 0}, {256, 0, 0}, {256, 0, 0}, {0, 256, 0}, {0, 0, 256}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(taps[i].offset, offsets[i]);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(taps[i].weights[k][3], weights[i][k]);
    }
}

TEST(ImageResamplerTest, PicturesItMakes)
{
    ImageResampler& resampler = ImageResampler::Instance();

    // The same size reproduces the source exactly.
    std::mt19937 random(7);
    std::vector<std::uint32_t> source(37 * 23);
    for (std::uint32_t& pixel : source)
        pixel = random() | 0x01000000u;
    std::vector<std::uint32_t> copy(source.size());
    resampler.Resample(source.data(), 37, 23, 37 * 4, copy.data(), 37, 23, 37 * 4);
    EXPECT_TRUE(copy == source);

    // Transparent pixels carry green, which never reaches the red half.
    std::vector<std::uint32_t> halves(40 * 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            halves[y * 40 + x] = x < 20 ? 0x0000FF00u : 0xFFFF0000u;
    std::vector<std::uint32_t> reduced(7 * 7);
    resampler.Resample(halves.data(), 40, 40, 160, reduced.data(), 7, 7, 28);
    for (std::uint32_t pixel : reduced)
        EXPECT_EQ(pixel & 0x0000FF00u, 0u) << std::hex << pixel;
    EXPECT_EQ(reduced[6], 0xFFFF0000u);
    EXPECT_EQ(reduced[0], 0u);

    // White reduced by 64 in each direction stays white.
    std::vector<std::uint32_t> white(6400 * 6400, 0xFFFFFFFFu);
    std::vector<std::uint32_t> small(100 * 100);
    resampler.Resample(white.data(), 6400, 6400, 6400 * 4, small.data(), 100, 100, 400);
    for (std::uint32_t pixel : small)
        ASSERT_EQ(pixel, 0xFFFFFFFFu);
}

// Destinations of 2 × 2 and sources narrower than 3 pixels are drawn as Graphics draws
// them; elsewhere the filter writes only the destination rectangle.
TEST(ImageResamplerTest, SmallSizesGoThroughGraphics)
{
    struct Case {
        int sourceWidth, sourceHeight, width, height;
    };
    for (const Case& test : {Case{10, 10, 2, 2}, Case{2, 1, 8, 8}}) {
        SCOPED_TRACE(test.width);
        std::unique_ptr<Bitmap> source = MakeBitmap(test.sourceWidth, test.sourceHeight, 0xFF204080u);
        Graphics(source.get()).FillRectangle(0xFFFFFFFFu, Rect{0, 0, 1, 1});
        std::unique_ptr<Bitmap> scaled = MakeBitmap(12, 12, 0);
        ASSERT_EQ(ImageResampler::Instance().ScaleBitmap(scaled.get(), 1, 2, test.width, test.height, source.get()),
                  S_OK);
        std::unique_ptr<Bitmap> expected = MakeBitmap(12, 12, 0);
        Graphics graphics(expected.get());
        graphics.SetCompositingMode(CompositingModeSourceCopy);
        graphics.SetInterpolationMode(InterpolationModeBilinear);
        ASSERT_EQ(graphics.DrawImage(*source, Rect{1, 2, test.width, test.height}), S_OK);
        EXPECT_TRUE(Pixels(scaled) == Pixels(expected));
    }

    std::unique_ptr<Bitmap> source = MakeBitmap(30, 30, 0xFF102030u);
    std::unique_ptr<Bitmap> target = MakeBitmap(12, 12, 0xFFFFFFFFu);
    ASSERT_EQ(ImageResampler::Instance().ScaleBitmap(target.get(), 2, 3, 5, 4, source.get()), S_OK);
    const std::vector<std::uint32_t> pixels = Pixels(target);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool inside = x >= 2 && x < 7 && y >= 3 && y < 7;
            EXPECT_EQ(pixels[y * 12 + x], inside ? 0xFF102030u : 0xFFFFFFFFu) << x << "," << y;
        }
    EXPECT_EQ(ImageResampler::Instance().ScaleBitmap(target.get(), 0, 0, 0, 5, source.get()), S_OK);
    EXPECT_TRUE(Pixels(target) == pixels);
}

} // namespace
