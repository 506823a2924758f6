// Picture measures read from the headers alone, of a file and of its bytes in memory.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "GfxTestHelpers.h"
#include "platform/gfx/ImageMeasures.h"
#include "platform/text/Utf.h"

using namespace gfxtest;

namespace {

// The file's measures, checked to be those of its bytes in memory.
HRESULT MeasureFileAndBytes(const std::string& path, ImageMeasures* measures)
{
    const std::vector<unsigned char> bytes = ReadBytes(path);
    // Filled with values that no picture here has, so that a failed read that still wrote to the
    // width shows up below.
    ImageMeasures fromBytes{1, 2, 3};
    const HRESULT fromFile = ReadImageMeasures(Utf8ToWide(path), measures);
    // Both overloads must return the same code, for failures as well as for successes.
    EXPECT_EQ(ReadImageMeasures(std::span<const std::uint8_t>(bytes), &fromBytes), fromFile) << path;
    // On success the two results must agree field by field. On failure only the copy read from
    // bytes is checked here; the caller checks its own measures.
    if (SUCCEEDED(fromFile)) {
        EXPECT_EQ(fromBytes.width, measures->width) << path;
        EXPECT_EQ(fromBytes.height, measures->height) << path;
        EXPECT_EQ(fromBytes.bitsPerPixel, measures->bitsPerPixel) << path;
    } else {
        EXPECT_EQ(fromBytes.width, 1) << "untouched";
    }
    return fromFile;
}

TEST(ImageMeasuresTest, SizeAndDepthOfEachFormat)
{
    TemporaryFolder folder;
    struct Case {
        const char* name;
        const char* arguments;
        int bitsPerPixel;
    };
    // The depth expected is the one stored in the file, not that of a decoded bitmap: palette
    // pictures and GIF give 8, and 16-bit grey gives 16. The file extension tells ffmpeg which
    // format to write.
    const std::vector<Case> cases = {
        {"colour.jpg", "-pix_fmt yuvj420p", 24}, {"rgb.png", "-pix_fmt rgb24", 24},
        {"rgba.png", "-pix_fmt rgba", 32},       {"palette.png", "-pix_fmt pal8", 8},
        {"grey16.png", "-pix_fmt gray16be", 16}, {"picture.gif", "", 8},
        {"rgb.bmp", "-pix_fmt bgr24", 24},       {"palette.bmp", "-pix_fmt pal8", 8},
        {"bgra.bmp", "-pix_fmt bgra", 32},
    };
    for (const Case& c : cases) {
        const std::string path = folder.File(c.name);
        ASSERT_TRUE(MakeWithFfmpeg(folder, false, c.arguments, path)) << c.name;
        ImageMeasures measures;
        ASSERT_EQ(MeasureFileAndBytes(path, &measures), S_OK) << c.name;
        EXPECT_EQ(measures.width, kWidth) << c.name;
        EXPECT_EQ(measures.height, kHeight) << c.name;
        EXPECT_EQ(measures.bitsPerPixel, c.bitsPerPixel) << c.name;
    }
    // Grey, CMYK and progressive JPEGs through libjpeg.
    const struct {
        // Depth is 8 bits for each component: one for grey, four for CMYK, and three for the
        // progressive colour picture.
        JpegKind kind;
        int bitsPerPixel;
    } jpegs[] = {{JpegKind::Gray, 8}, {JpegKind::Cmyk, 32}, {JpegKind::Progressive, 24}};
    for (const auto& jpeg : jpegs) {
        const std::string path = folder.File("variant.jpg");
        WriteBytes(path, EncodeJpegWithLibjpeg(SourcePixels(), kWidth, kHeight, jpeg.kind));
        ImageMeasures measures;
        ASSERT_EQ(MeasureFileAndBytes(path, &measures), S_OK);
        EXPECT_EQ(measures.width, kWidth);
        EXPECT_EQ(measures.bitsPerPixel, jpeg.bitsPerPixel);
    }
}

TEST(ImageMeasuresTest, DamagedAndUnknownFilesFail)
{
    TemporaryFolder folder;
    const std::string jpeg = folder.File("whole.jpg");
    ASSERT_TRUE(MakeWithFfmpeg(folder, false, "", jpeg));
    std::vector<unsigned char> bytes = ReadBytes(jpeg);
    // In turn: a JPEG cut after 20 bytes, a segment whose length of 1 is less than the two bytes
    // of the length field itself, a GIF signature without its version, and plain text.
    const std::vector<std::vector<unsigned char>> damaged = {
        {bytes.begin(), bytes.begin() + 20},
        {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01},
        {'G', 'I', 'F'},
        {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'},
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        const std::string path = folder.File("damaged" + std::to_string(i));
        WriteBytes(path, damaged[i]);
        // Starts from known values because a failed read must leave the caller's measures as they
        // were.
        ImageMeasures measures{1, 2, 3};
        EXPECT_EQ(MeasureFileAndBytes(path, &measures), E_FAIL) << i;
        EXPECT_EQ(measures.width, 1) << "untouched";
    }
    ImageMeasures measures;
    // Calls the path overload directly, since a missing file has no bytes to compare with.
    EXPECT_EQ(ReadImageMeasures(Utf8ToWide(folder.File("missing.jpg")), &measures), E_FAIL);
}

} // namespace
