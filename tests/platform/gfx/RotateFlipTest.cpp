// Quarter turns of a picture: every pixel lands where the clockwise turn puts it,
// transparency included, and the sizes exchange for a quarter and three quarters.
#include <gtest/gtest.h>

#include <cstring>

#include "GfxTestHelpers.h"

using namespace gfxtest;

namespace {

// The source picture is loaded into a bitmap, turned, and read back as ARGB words, which are then
// compared with the words read before the turn. Each case carries functions that say where a
// source pixel must land, so the expected result does not depend on the turning code. PixelsOf
// locks and unlocks the bitmap around each read, because a picture that is still locked refuses to
// turn. Only the ARGB format gets the source's transparent pixels.
std::unique_ptr<Bitmap> SourcePicture(PixelFormat format)
{
    const std::vector<std::uint32_t> pixels = SourcePixels(format == PixelFormat32bppARGB);
    std::unique_ptr<Bitmap> bitmap;
    EXPECT_EQ(Bitmap::FromScan0(kWidth, kHeight, kWidth * 4, format,
                                reinterpret_cast<const std::uint8_t*>(pixels.data()), &bitmap),
              S_OK);
    return bitmap;
}

// Every pixel of the picture as straight ARGB words, rows top first.
std::vector<std::uint32_t> PixelsOf(Bitmap& bitmap)
{
    BitmapData data;
    EXPECT_EQ(bitmap.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), S_OK);
    std::vector<std::uint32_t> pixels(static_cast<size_t>(data.Width) * data.Height);
    // Rows are copied one by one because Stride is the distance between rows in the bitmap and
    // need not equal Width x 4. The signed cast keeps the offset right if Stride is negative.
    for (unsigned y = 0; y < data.Height; ++y)
        std::memcpy(pixels.data() + static_cast<size_t>(y) * data.Width,
                    static_cast<const std::uint8_t*>(data.Scan0) + static_cast<std::ptrdiff_t>(y) * data.Stride,
                    data.Width * 4);
    // Must come before the return: with the lock still held, the RotateFlip that follows in the
    // test would fail.
    bitmap.UnlockBits(&data);
    return pixels;
}

TEST(RotateFlipTest, EachTurnMovesEveryPixelClockwise)
{
    struct Case {
        const char* name;
        RotateFlipType type;
        PixelFormat format;
        // Width and height are those after the turn, so the quarter and three-quarter cases have
        // 48 x 64.
        int width;
        int height;
        // Where source pixel (x, y) is found after the turn.
        int (*targetX)(int x, int y);
        int (*targetY)(int x, int y);
    };
    const Case cases[] = {
        {"none", RotateNoneFlipNone, PixelFormat32bppARGB, kWidth, kHeight, [](int x, int) { return x; },
         [](int, int y) { return y; }},
        {"a quarter", Rotate90FlipNone, PixelFormat32bppARGB, kHeight, kWidth,
         [](int, int y) { return kHeight - 1 - y; }, [](int x, int) { return x; }},
        {"a half", Rotate180FlipNone, PixelFormat32bppARGB, kWidth, kHeight, [](int x, int) { return kWidth - 1 - x; },
         [](int, int y) { return kHeight - 1 - y; }},
        {"three quarters", Rotate270FlipNone, PixelFormat32bppARGB, kHeight, kWidth, [](int, int y) { return y; },
         [](int x, int) { return kWidth - 1 - x; }},
        {"a quarter of an opaque picture", Rotate90FlipNone, PixelFormat32bppRGB, kHeight, kWidth,
         [](int, int y) { return kHeight - 1 - y; }, [](int x, int) { return x; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Bitmap> bitmap = SourcePicture(c.format);
        ASSERT_TRUE(bitmap);
        // Read through the same path as the result, so that any conversion done while loading
        // affects both sides alike.
        const std::vector<std::uint32_t> before = PixelsOf(*bitmap);
        ASSERT_EQ(bitmap->RotateFlip(c.type), S_OK);
        // The sizes are asserted before the pixels are compared, since the targets below index
        // into an array of exactly this shape.
        ASSERT_EQ(bitmap->GetWidth(), c.width);
        ASSERT_EQ(bitmap->GetHeight(), c.height);
        // A picture given as 32bppRGB is expected to report 24bppRGB, while ARGB keeps its format
        // through the turn.
        EXPECT_EQ(bitmap->GetPixelFormat(),
                  c.format == PixelFormat32bppARGB ? PixelFormat32bppARGB : PixelFormat24bppRGB);
        const std::vector<std::uint32_t> after = PixelsOf(*bitmap);
        int wrong = 0;
        // Walks the source picture and looks up each target, passing the turned width as the row
        // length: 48 after a quarter, not the default 64.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                wrong += At(after, c.targetX(x, y), c.targetY(x, y), c.width) != At(before, x, y) ? 1 : 0;
        EXPECT_EQ(wrong, 0);
    }
}

TEST(RotateFlipTest, AnUnknownTurnOrALockedPictureIsRefused)
{
    std::unique_ptr<Bitmap> bitmap = SourcePicture(PixelFormat32bppARGB);
    ASSERT_TRUE(bitmap);
    // Neither 4 nor -1 is one of the turns tested above, so the argument itself is at fault.
    EXPECT_EQ(bitmap->RotateFlip(static_cast<RotateFlipType>(4)), E_INVALIDARG);
    EXPECT_EQ(bitmap->RotateFlip(static_cast<RotateFlipType>(-1)), E_INVALIDARG);
    BitmapData data;
    ASSERT_EQ(bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), S_OK);
    // The turn is a valid one here; it is the lock that makes it fail, hence E_FAIL and not
    // E_INVALIDARG.
    EXPECT_EQ(bitmap->RotateFlip(Rotate90FlipNone), E_FAIL);
    bitmap->UnlockBits(&data);
    // A quarter turn carried out in spite of the error would leave a width of 48.
    EXPECT_EQ(bitmap->GetWidth(), kWidth) << "a refused turn changes nothing";
}

} // namespace
