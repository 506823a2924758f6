// The keystone warp on small synthetic bitmaps; decoding from a stream, copying a
// picture into a larger one and reading property items.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "common/ImageOps.h"
#include "platform/com/MemoryStream.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/GfxTestHelpers.h"
#include "platform/gfx/ImageEncoder.h"

namespace {

using Pixels = std::vector<std::uint32_t>;

// An empty list leaves the bitmap as created. Otherwise pixels must hold width * height values,
// row by row, since they are copied in one run from the first row on.
std::unique_ptr<Bitmap> MakeBitmap(int width, int height, const Pixels& pixels)
{
    std::unique_ptr<Bitmap> bitmap;
    EXPECT_EQ(Bitmap::Create(width, height, PixelFormat32bppARGB, &bitmap), S_OK);
    if (pixels.empty())
        return bitmap;
    BitmapData data;
    EXPECT_EQ(bitmap->LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &data), S_OK);
    std::copy(pixels.begin(), pixels.end(), static_cast<std::uint32_t*>(data.Scan0));
    // A bitmap that is still locked refuses further locks, so it is unlocked before it is handed
    // out.
    EXPECT_EQ(bitmap->UnlockBits(&data), S_OK);
    return bitmap;
}

Pixels Filled(int width, int height, std::uint32_t colour)
{
    return Pixels(static_cast<size_t>(width) * static_cast<size_t>(height), colour);
}

int Alpha(std::uint32_t argb)
{
    return static_cast<int>(argb >> 24);
}

// Shift 0 gives blue, 8 green and 16 red: 0xFF2040C0 has blue 0xC0, green 0x40 and red 0x20.
int Channel(std::uint32_t argb, int shift)
{
    return static_cast<int>((argb >> shift) & 0xFF);
}

constexpr int kSide = 300;

// 0/300 at the first column to 20/290 at the last, as folder art uses it.
Pixels WarpFolderArt(const Pixels& source)
{
    auto from = MakeBitmap(kSide, kSide, source);
    auto to = MakeBitmap(kSide, kSide, {});
    // The last two pairs are top and bottom at the left and at the right edge. The 300 rows keep
    // their height on the left and are squeezed into 270 on the right.
    EXPECT_EQ(ImageOps::WarpColumns(*from, *to, kSide, kSide, 0, kSide, 0, kSide, 20, 290), S_OK);
    return gfxtest::LockedPixels(*to);
}

TEST(ImageOpsTest, EqualEdgesKeepEveryColumnWhereItIs)
{
    struct Case {
        int width, height;
        double top, bottom;
    };
    // Covers edges at the full height, edges inside the picture, where only rows 2 to 8 are
    // compared, and a single column that is first and last at once.
    for (const Case& c : {Case{7, 5, 0, 5}, Case{9, 12, 2, 9}, Case{1, 4, 0, 4}}) {
        Pixels source(static_cast<size_t>(c.width) * static_cast<size_t>(c.height));
        // Multiplying scatters the index over 24 bits, so neighbours differ clearly and a shift by
        // one pixel shows: pixel 0 is black, pixel 1 is 0xFF377A4F.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u % 0xFFFFFFu);
        auto from = MakeBitmap(c.width, c.height, source);
        auto to = MakeBitmap(c.width, c.height, {});
        ASSERT_EQ(ImageOps::WarpColumns(*from, *to, c.width, c.height, 0, c.width, c.top, c.bottom, c.top, c.bottom),
                  S_OK);
        const Pixels warped = gfxtest::LockedPixels(*to);
        for (int y = static_cast<int>(c.top); y < static_cast<int>(c.bottom); ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(warped[static_cast<size_t>(y * c.width + x)], source[static_cast<size_t>(y * c.width + x)])
                    << c.width << "x" << c.height << " at " << x << "," << y;
    }
}

TEST(ImageOpsTest, FolderArtWarpKeepsTheFirstColumnAndNarrowsTheLast)
{
    Pixels source = Filled(kSide, kSide, 0xFF2040C0u);
    // One white row serves as a marker to follow through the warp.
    for (int x = 0; x < kSide; ++x)
        source[static_cast<size_t>(150 * kSide + x)] = 0xFFFFFFFFu;
    const Pixels warped = WarpFolderArt(source);
    const auto at = [&](int x, int y) { return warped[static_cast<size_t>(y * kSide + x)]; };
    for (int y = 0; y < kSide; ++y)
        EXPECT_EQ(at(0, y), source[static_cast<size_t>(y * kSide)]) << y;

    const int last = kSide - 1;
    // Rows 20, 289 and 290 are left out, because they lie at the slanted edges and may be covered
    // only in part.
    for (int y = 0; y < 20; ++y)
        EXPECT_EQ(Alpha(at(last, y)), 0) << y;
    for (int y = 21; y < 289; ++y)
        EXPECT_EQ(Alpha(at(last, y)), 255) << y;
    for (int y = 291; y < kSide; ++y)
        EXPECT_EQ(Alpha(at(last, y)), 0) << y;
    // Looks for the white row by its green, 0xFF against 0x40 around it. Row 150 should land at 20
    // + 150 * 270 / 300 = 155.
    int brightest = 0;
    for (int y = 1; y < kSide; ++y)
        if (Channel(at(last, y), 8) > Channel(at(last, brightest), 8))
            brightest = y;
    EXPECT_NEAR(brightest, 155, 1);
}

TEST(ImageOpsTest, HalfTransparentWhiteFrameKeepsItsWhite)
{
    // The frame lies in transparent black. Averaging the channels plainly would mix that black in:
    // half of each gives a grey of 127. Weighted by alpha the colour stays 255 and only alpha
    // falls, from 200 to 100.
    Pixels source = Filled(kSide, kSide, 0);
    for (int y = 40; y < 260; ++y)
        for (int x = 40; x < 260; ++x)
            source[static_cast<size_t>(y * kSide + x)] = 0xC8FFFFFFu;
    const Pixels warped = WarpFolderArt(source);
    int edgePixels = 0;
    for (const std::uint32_t pixel : warped) {
        // A fully transparent pixel shows no colour, so its channels do not matter.
        if (Alpha(pixel) == 0)
            continue;
        if (Alpha(pixel) < 0xC8)
            ++edgePixels;
        for (int shift : {0, 8, 16})
            EXPECT_EQ(Channel(pixel, shift), 255) << std::hex << pixel;
    }
    // Without blended pixels along the edge the colour check above would prove nothing.
    EXPECT_GT(edgePixels, 0);
}

TEST(ImageOpsTest, FailedLockLeavesTheDestinationUnchanged)
{
    const Pixels before = Filled(8, 8, 0x80112233u);
    auto from = MakeBitmap(8, 8, Filled(8, 8, 0xFFFFFFFFu));
    auto small = MakeBitmap(8, 8, before);
    // A destination smaller than the warp cannot be locked for it.
    EXPECT_EQ(ImageOps::WarpColumns(*from, *small, 10, 10, 0, 10, 0, 10, 1, 9), E_INVALIDARG);
    // Compares with a new bitmap made from the same pixels and not with the list itself, so
    // whatever storing and reading does to half-transparent values happens on both sides.
    EXPECT_EQ(gfxtest::LockedPixels(*small), gfxtest::LockedPixels(*MakeBitmap(8, 8, before)));

    auto held = MakeBitmap(8, 8, before);
    BitmapData data;
    // Even a lock for reading keeps the warp from locking the destination.
    ASSERT_EQ(held->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), S_OK);
    EXPECT_FALSE(SUCCEEDED(ImageOps::WarpColumns(*from, *held, 8, 8, 0, 8, 0, 8, 1, 7)));
    // Has to come before the pixels are read back, which needs the bitmap unlocked.
    ASSERT_EQ(held->UnlockBits(&data), S_OK);
    EXPECT_EQ(gfxtest::LockedPixels(*held), gfxtest::LockedPixels(*MakeBitmap(8, 8, before)));
}

TEST(ImageOpsTest, DecodeBitmapRewindsAndRefusesWhatIsNoPicture)
{
    auto picture = MakeBitmap(5, 3, Filled(5, 3, 0xFF336699));
    std::vector<std::uint8_t> png;
    ASSERT_EQ(EncodePng(picture->Surface(), &png), S_OK);
    ComPtr<IStream> stream;
    ASSERT_EQ(MemoryStream::Create(std::span<const BYTE>(png), &stream), S_OK);
    // Leaves the stream past the eight bytes of the PNG signature. Decoding from here would fail,
    // so a result shows that the stream was taken back to its start.
    ASSERT_EQ(stream->Seek(LARGE_INTEGER{10}, STREAM_SEEK_SET, nullptr), S_OK);
    std::unique_ptr<Bitmap> decoded = ImageOps::DecodeBitmap(stream.Get());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->GetWidth(), 5);
    EXPECT_EQ(decoded->GetHeight(), 3);

    const BYTE html[] = {'<', 'h', 't', 'm', 'l', '>'};
    ComPtr<IStream> page;
    ASSERT_EQ(MemoryStream::Create(std::span<const BYTE>(html), &page), S_OK);
    // Data that is no picture and a null stream both give an empty pointer, which callers have to
    // check.
    EXPECT_FALSE(ImageOps::DecodeBitmap(page.Get()));
    EXPECT_FALSE(ImageOps::DecodeBitmap(nullptr));
}

TEST(ImageOpsTest, LockBitsCopiesThePictureToItsPlace)
{
    auto picture = MakeBitmap(2, 2, {0xFF0000FF, 0x80FF0000, 0xFF00FF00, 0xFFFFFFFF});
    auto page = MakeBitmap(4, 4, {});
    // Despite its name this copies: the 2 by 2 picture goes to column 1, row 1 of the page and
    // covers columns and rows 1 to 2.
    ASSERT_EQ(ImageOps::LockBits(*picture, *page, 1, 1, 2, 2), S_OK);
    const Pixels pixels = gfxtest::LockedPixels(*page);
    // The corners outside that area keep the zero they were created with.
    EXPECT_EQ(pixels[0], 0u);
    EXPECT_EQ(pixels[1 * 4 + 1], 0xFF0000FFu);
    // Only the alpha of the half-transparent pixel is compared, not its colour.
    EXPECT_EQ(Alpha(pixels[1 * 4 + 2]), 0x80);
    EXPECT_EQ(pixels[2 * 4 + 2], 0xFFFFFFFFu);
    EXPECT_EQ(pixels[3 * 4 + 3], 0u);
    // A place outside the target copies nothing.
    EXPECT_EQ(ImageOps::LockBits(*picture, *page, 3, 3, 2, 2), E_INVALIDARG);
}

} // namespace
