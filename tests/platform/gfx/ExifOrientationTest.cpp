// A JPEG photograph stored on its side with an Exif orientation decodes upright, at its
// shown size, and its header measures say the same; a damaged or foreign block leaves
// the picture as stored.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "GfxTestHelpers.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ExifOrientation.h"
#include "platform/gfx/ImageMeasures.h"
#include "support/ExifJpeg.h"

using namespace gfxtest;
using test_support::WithExifOrientation;

namespace {

constexpr int kStoredWidth = 64;
constexpr int kStoredHeight = 32;
constexpr std::uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;

// Four quarters, red and green over blue and white; each a whole number of JPEG blocks.
std::vector<std::uint8_t> StoredJpeg(int width = kStoredWidth, int height = kStoredHeight)
{
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(y < height / 2 ? (x < width / 2 ? kRed : kGreen) : (x < width / 2 ? kBlue : kWhite));
    return EncodeJpegWithLibjpeg(pixels, width, height, JpegKind::Baseline);
}

std::unique_ptr<Bitmap> DecodedFrom(const std::vector<std::uint8_t>& bytes, const DecodeOptions& options = {})
{
    std::unique_ptr<Bitmap> bitmap;
    EXPECT_EQ(Bitmap::FromBytes(bytes, &bitmap, options), S_OK);
    return bitmap;
}

TEST(ExifOrientationTest, EachOrientationDecodesUprightAndMeasuresAsShown)
{
    // The shown quarters, top left, top right, bottom left, bottom right.
    const struct {
        int orientation;
        std::uint32_t quarters[4];
    } cases[] = {
        {1, {kRed, kGreen, kBlue, kWhite}}, {2, {kGreen, kRed, kWhite, kBlue}}, {3, {kWhite, kBlue, kGreen, kRed}},
        {4, {kBlue, kWhite, kRed, kGreen}}, {5, {kRed, kBlue, kGreen, kWhite}}, {6, {kBlue, kRed, kWhite, kGreen}},
        {7, {kWhite, kGreen, kBlue, kRed}}, {8, {kGreen, kWhite, kRed, kBlue}},
    };
    const std::vector<std::uint8_t> stored = StoredJpeg();
    for (const auto& each : cases) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::to_string(each.orientation) + (bigEndian ? " big-endian" : " little-endian"));
            const std::vector<std::uint8_t> bytes = WithExifOrientation(stored, each.orientation, bigEndian);
            const std::unique_ptr<Bitmap> bitmap = DecodedFrom(bytes);
            ASSERT_TRUE(bitmap);
            const bool sideways = each.orientation >= 5;
            const int width = sideways ? kStoredHeight : kStoredWidth;
            const int height = sideways ? kStoredWidth : kStoredHeight;
            ASSERT_EQ(bitmap->GetWidth(), width);
            ASSERT_EQ(bitmap->GetHeight(), height);
            const std::vector<std::uint32_t> pixels = LockedPixels(*bitmap);
            const int middles[4][2] = {{width / 4, height / 4},
                                       {3 * width / 4, height / 4},
                                       {width / 4, 3 * height / 4},
                                       {3 * width / 4, 3 * height / 4}};
            for (int quarter = 0; quarter < 4; ++quarter)
                EXPECT_LE(ChannelDistance(At(pixels, middles[quarter][0], middles[quarter][1], width),
                                          each.quarters[quarter]),
                          8)
                    << "quarter " << quarter;
            ImageMeasures measures;
            ASSERT_EQ(ReadImageMeasures(std::span<const std::uint8_t>(bytes), &measures), S_OK);
            EXPECT_EQ(measures.width, width);
            EXPECT_EQ(measures.height, height);
        }
    }
}

// A reduced decode covers the box with the picture as shown: a portrait stored on its
// side, asked to cover a wide box, needs a quarter of its size, not an eighth.
TEST(ExifOrientationTest, AReducedDecodeCoversTheBoxWithThePictureAsShown)
{
    const std::vector<std::uint8_t> bytes = WithExifOrientation(StoredJpeg(640, 320), 6);
    const std::unique_ptr<Bitmap> bitmap = DecodedFrom(bytes, DecodeOptions{80, 40, true});
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetWidth(), 80);
    EXPECT_EQ(bitmap->GetHeight(), 160);
}

TEST(ExifOrientationTest, AForeignDamagedOrUnknownBlockLeavesThePictureAsStored)
{
    std::vector<std::uint8_t> block = WithExifOrientation(StoredJpeg(), 6);
    // The APP1 payload begins after the start-of-image and the segment's marker and length.
    const std::span<const std::uint8_t> payload(block.data() + 6, block.size() - 6);
    EXPECT_EQ(ReadExifOrientation(payload), 6);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"orientation 9", WithExifOrientation(StoredJpeg(), 9)},
        {"orientation 0", WithExifOrientation(StoredJpeg(), 0)},
        {"cut short", {payload.begin(), payload.begin() + 20}},
        {"no Exif header", {payload.begin() + 6, payload.end()}},
        {"directory beyond the block", [&] {
             std::vector<std::uint8_t> far(payload.begin(), payload.end());
             far[10] = 0xF0; // the first directory's offset, little-endian
             return far;
         }()},
        {"empty", {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        if (each.bytes.size() > 2 && each.bytes[0] == 0xFF) {
            const std::unique_ptr<Bitmap> bitmap = DecodedFrom(each.bytes);
            ASSERT_TRUE(bitmap);
            EXPECT_EQ(bitmap->GetWidth(), kStoredWidth);
            EXPECT_EQ(bitmap->GetHeight(), kStoredHeight);
        } else {
            EXPECT_EQ(ReadExifOrientation(each.bytes), 1);
        }
    }
}

} // namespace
