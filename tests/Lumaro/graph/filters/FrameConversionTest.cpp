/*
 * Checks the conversion of YV12 frames to four-byte B, G, R, 0 pixels, the test for blank pictures
 * and the size arithmetic for a display aspect. The frames are built by hand, luma first, then V,
 * then U, and the pixels are compared with the integer formula. The functions are called directly,
 * with no graph and no state shared between the tests.
 */
#include "Lumaro/graph/filters/FrameConversion.h"

#include <gtest/gtest.h>

namespace {
TEST(FrameConversionTest, OddSizesConvertTheirLastRowAndColumnWithinThePlanes)
{
    struct Case {
        LONG width;
        LONG height;
    };
    for (const Case& c : {Case{5, 3}, Case{1, 1}, Case{4, 3}, Case{3, 4}}) {
        const size_t w = static_cast<size_t>(c.width);
        const size_t h = static_cast<size_t>(c.height);
        // Odd sizes round up: 5 x 3 has 3 x 2 = 6 bytes in each chroma plane, so the frame is 15 +
        // 12 = 27 bytes.
        const size_t chroma = ((w + 1) / 2) * ((h + 1) / 2);
        // Exactly the planes' bytes: luma 235 (white, 254), the last chroma pair red.
        std::vector<BYTE> frame(w * h + 2 * chroma, 128);
        std::fill(frame.begin(), frame.begin() + static_cast<long>(w * h), 235);
        frame[w * h + chroma - 1] = 240; // V of the last pair
        frame[w * h + 2 * chroma - 1] = 90; // U of the last pair
        std::vector<BYTE> pixels;
        ASSERT_TRUE(ConvertYv12(frame, c.width, c.height, &pixels));
        ASSERT_EQ(pixels.size(), w * h * 4);
        const BYTE* last = &pixels[(w * h - 1) * 4];
        // Red is (298 * 219 + 409 * 112) >> 8 = 433, clamped to 255; green comes to 178.
        EXPECT_EQ(last[2], 255) << c.width << "x" << c.height;
        EXPECT_LT(last[1], 200);
        const BYTE* first = &pixels[0];
        // In a 1 x 1 frame the first pixel is also the last and takes the red chroma pair.
        if (w > 2 && h > 2) {
            EXPECT_EQ(first[0], 254);
            EXPECT_EQ(first[1], 254);
        }
        // One byte short is refused.
        frame.pop_back();
        EXPECT_FALSE(ConvertYv12(frame, c.width, c.height, &pixels));
    }
}

TEST(FrameConversionTest, TheFormulaAndTheRowOrder)
{
    // 2 x 2, two rows of different luma: a negative height reads them last first.
    std::vector<BYTE> frame = {16, 16, 235, 235, 128, 128};
    std::vector<BYTE> pixels;
    ASSERT_TRUE(ConvertYv12(frame, 2, 2, &pixels));
    EXPECT_EQ(pixels[0], 0);
    // Byte 8 begins the second row, after two pixels of four bytes.
    EXPECT_EQ(pixels[8], (298 * 219) >> 8);
    ASSERT_TRUE(ConvertYv12(frame, 2, -2, &pixels));
    EXPECT_EQ(pixels[0], (298 * 219) >> 8);
    EXPECT_EQ(pixels[8], 0);
    // Luma 100, U 90, V 150.
    frame = {100, 100, 100, 100, 150, 90};
    ASSERT_TRUE(ConvertYv12(frame, 2, 2, &pixels));
    EXPECT_EQ(pixels[0], (298 * 84 + 517 * -38) >> 8);
    EXPECT_EQ(pixels[1], (298 * 84 - 100 * -38 - 208 * 22) >> 8);
    EXPECT_EQ(pixels[2], (298 * 84 + 409 * 22) >> 8);
    EXPECT_EQ(pixels[3], 0);
}

TEST(FrameConversionTest, BlankFramesAndAspectSizes)
{
    EXPECT_TRUE(IsBlankFrame(std::vector<BYTE>(64 * 4, 0)));
    // The limit lies between 7 and 8 for a uniform picture.
    EXPECT_TRUE(IsBlankFrame(std::vector<BYTE>(64 * 4, 7)));
    EXPECT_FALSE(IsBlankFrame(std::vector<BYTE>(64 * 4, 8)));
    std::vector<BYTE> stripes(64 * 4, 0);
    for (size_t i = 0; i < stripes.size(); i += 8)
        stripes[i] = 200;
    EXPECT_FALSE(IsBlankFrame(stripes));

    struct Case {
        int width;
        int height;
        float aspect;
        int outWidth;
        int outHeight;
    };
    // One side shrinks and neither grows: 720 x 576 at 16:9 becomes 720 * 9 / 16 = 405 high, 720 x
    // 480 at 4:3 becomes 640 wide. An aspect of 0 leaves the size alone.
    for (const Case& c : {Case{1920, 1080, 16.0f / 9, 1920, 1080}, Case{720, 576, 16.0f / 9, 720, 405},
                          Case{720, 480, 4.0f / 3, 640, 480}, Case{640, 480, 0, 640, 480}}) {
        const PictureSize size = SizeForAspect(c.width, c.height, c.aspect);
        EXPECT_EQ(size.width, c.outWidth);
        EXPECT_EQ(size.height, c.outHeight);
    }
}
}
