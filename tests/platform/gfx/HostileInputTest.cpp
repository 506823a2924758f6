// Damaged and hostile pictures fail with E_FAIL or E_OUTOFMEMORY, print nothing and
// crash nothing (the suite runs under AddressSanitizer and UBSan).
#include <gtest/gtest.h>

#include "GfxTestHelpers.h"
#include "platform/gfx/Bitmap.h"

using namespace gfxtest;

namespace {

// Small valid pictures of each format are made once, then copied and damaged: a header field is
// overwritten, or the file is cut short. HostileCases gathers the results, and the tests hand them
// to Bitmap::FromStream, expecting an error code, a null bitmap and silence on stderr. The patches
// rely on fixed offsets or on markers found in the fixtures, so a change to how a fixture is
// encoded can move the bytes they aim at. A last check decodes the undamaged fixtures, which shows
// that the refusals come from the damage.
struct Fixtures {
    std::vector<std::uint8_t> jpeg, progressive, png, gif, bmp24, bmp8;
};

const Fixtures& MadeFixtures()
{
    // A local static, so the encoders run once for all tests. The folder lives only inside the
    // lambda; the bytes are read into memory before it goes.
    static const Fixtures fixtures = [] {
        TemporaryFolder folder;
        const auto make = [&](bool alpha, const std::string& arguments, const std::string& file) {
            const std::string path = folder.File(file);
            return MakeWithFfmpeg(folder, alpha, arguments, path) ? ReadBytes(path) : std::vector<std::uint8_t>{};
        };
        Fixtures made;
        made.jpeg = make(false, "-pix_fmt yuvj420p", "a.jpg");
        made.progressive = EncodeJpegWithLibjpeg(SourcePixels(), kWidth, kHeight, JpegKind::Progressive);
        made.png = make(true, "-pix_fmt rgba", "a.png");
        made.gif = make(true, "", "a.gif");
        made.bmp24 = make(false, "-pix_fmt bgr24", "a.bmp");
        made.bmp8 = make(false, "-pix_fmt pal8", "b.bmp");
        return made;
    }();
    return fixtures;
}

// Overwrites two bytes in place, so the offset must lie within the file. 60000 is 0xEA60: EA 60
// for JPEG's big-endian fields, 60 EA for GIF's little-endian ones.
void Put16(std::vector<std::uint8_t>& bytes, size_t offset, unsigned value, bool bigEndian)
{
    bytes[offset + (bigEndian ? 1 : 0)] = static_cast<std::uint8_t>(value);
    bytes[offset + (bigEndian ? 0 : 1)] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::vector<std::uint8_t>& bytes, size_t offset, std::uint32_t value, bool bigEndian)
{
    // i counts from the lowest byte of the value, which lands at offset + 3 in big-endian order
    // and at offset itself otherwise.
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<size_t>(bigEndian ? 3 - i : i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

size_t Find(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t> pattern)
{
    const auto found = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    return found == bytes.end() ? std::string::npos : static_cast<size_t>(found - bytes.begin());
}

std::vector<std::uint8_t> HugeJpeg()
{
    std::vector<std::uint8_t> bytes = MadeFixtures().jpeg;
    const size_t frame = Find(bytes, {0xFF, 0xC0});
    // After the two marker bytes come a two-byte length and one byte of precision, so the height
    // is at 5 and the width at 7. The compressed data still belongs to the small picture.
    Put16(bytes, frame + 5, 60000, true);
    Put16(bytes, frame + 7, 60000, true);
    return bytes;
}

// Progressive, so its coefficients are held whole at full size even when the picture
// is decoded at an eighth of it to fit a small box.
std::vector<std::uint8_t> HugeProgressiveJpeg()
{
    std::vector<std::uint8_t> bytes = MadeFixtures().progressive;
    const size_t frame = Find(bytes, {0xFF, 0xC2});
    // 17000 x 17000 is 289 million pixels. An eighth of each side is only 2125, so a limit that
    // looked at the scaled size alone could let this picture through.
    Put16(bytes, frame + 5, 17000, true);
    Put16(bytes, frame + 7, 17000, true);
    return bytes;
}

std::vector<std::uint8_t> HugePng()
{
    std::vector<std::uint8_t> bytes = MadeFixtures().png;
    Put32(bytes, 16, 60000, true);
    Put32(bytes, 20, 60000, true);
    // The checksum covers the chunk's type and its 13 data bytes, 17 bytes from offset 12. It is
    // computed after both sizes are patched; otherwise the file could be refused for a bad
    // checksum and not for its size.
    Put32(bytes, 29, Crc32(bytes.data() + 12, 17), true);
    return bytes;
}

std::vector<std::uint8_t> HugeGif()
{
    std::vector<std::uint8_t> bytes = MadeFixtures().gif;
    // Only the screen size after the six signature bytes changes; the frame inside keeps its own
    // small size.
    Put16(bytes, 6, 60000, false);
    Put16(bytes, 8, 60000, false);
    return bytes;
}

std::vector<std::uint8_t> HugeBmp()
{
    std::vector<std::uint8_t> bytes = MadeFixtures().bmp24;
    // Width and height follow the 14-byte file header and the info header's own size field. At
    // three bytes a pixel they claim 10.8 billion bytes, more than 32 bits can count.
    Put32(bytes, 18, 60000, false);
    Put32(bytes, 22, 60000, false);
    return bytes;
}

std::vector<std::uint8_t> BmpPixelsPastEnd()
{
    std::vector<std::uint8_t> bytes = MadeFixtures().bmp24;
    // The field at 10 says where the pixels begin. This value is 15 below the largest signed
    // 32-bit number, so adding even one row to it in an int would overflow.
    Put32(bytes, 10, 0x7FFFFFF0u, false);
    return bytes;
}

// The palette's 256 entries run past the end of a file cut after the header.
std::vector<std::uint8_t> BmpPalettePastEnd()
{
    std::vector<std::uint8_t> bytes = MadeFixtures().bmp8;
    // The pixels are said to start right after the 54 header bytes. Of the 1024 bytes that 256
    // entries of four need, only 100 remain, enough for 25.
    Put32(bytes, 10, 54, false);
    bytes.resize(54 + 100);
    return bytes;
}

// The first frame moved beyond the right edge of its 64 x 48 screen.
std::vector<std::uint8_t> GifFrameOutsideScreen()
{
    std::vector<std::uint8_t> bytes = MadeFixtures().gif;
    const size_t control = Find(bytes, {0x21, 0xF9, 0x04});
    // The control extension takes 8 bytes and the image descriptor follows it. The check on 0x2C
    // confirms that before the left position, one byte further on, is overwritten.
    const size_t descriptor = control + 8;
    EXPECT_EQ(bytes.at(descriptor), 0x2C);
    Put16(bytes, descriptor + 1, 1000, false);
    return bytes;
}

struct HostileCase {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

std::vector<HostileCase> HostileCases()
{
    const Fixtures& fixtures = MadeFixtures();
    std::vector<HostileCase> cases = {
        {"Empty", {}},
        {"JpegSignatureOnly", {0xFF, 0xD8, 0xFF}},
        {"ThreeBytes", {'B', 'M', 0}},
        {"TiffIsUnknown", {'I', 'I', 42, 0, 8, 0, 0, 0}},
        {"JpegClaims60000", HugeJpeg()},
        {"PngClaims60000", HugePng()},
        {"GifClaims60000", HugeGif()},
        {"BmpClaims60000", HugeBmp()},
        {"BmpPixelOffsetPastEnd", BmpPixelsPastEnd()},
        {"BmpPalettePastEnd", BmpPalettePastEnd()},
        {"GifFrameOutsideScreen", GifFrameOutsideScreen()},
    };
    const std::pair<const char*, const std::vector<std::uint8_t>*> files[] = {
        {"Jpeg", &fixtures.jpeg},   {"Progressive", &fixtures.progressive},
        {"Png", &fixtures.png},     {"Gif", &fixtures.gif},
        {"Bmp24", &fixtures.bmp24}, {"Bmp8", &fixtures.bmp8},
    };
    for (const auto& [name, bytes] : files) {
        // Cuts within or near the headers, in the middle of the data, and just before the end. The
        // last one leaves nearly the whole picture readable, and it must still be refused.
        for (size_t cut : {size_t{20}, bytes->size() / 2, bytes->size() - 20}) {
            cases.push_back({std::string(name) + "CutAt" + std::to_string(cut),
                             std::vector<std::uint8_t>(bytes->begin(), bytes->begin() + static_cast<long>(cut))});
        }
    }
    return cases;
}

TEST(HostileInputTest, EveryCaseFailsCleanlyAndSilently)
{
    for (const HostileCase& testCase : HostileCases()) {
        // Set up before the decoder runs and emptied before the checks, so that it holds only what
        // decoding printed.
        StderrCapture capture;
        std::unique_ptr<Bitmap> bitmap;
        const HRESULT result = Bitmap::FromStream(StreamOver(testCase.bytes).Get(), &bitmap);
        const std::string printed = capture.Take();
        EXPECT_TRUE(result == E_FAIL || result == E_OUTOFMEMORY) << testCase.name << " gave " << std::hex << result;
        EXPECT_EQ(bitmap, nullptr) << testCase.name;
        EXPECT_EQ(printed, "") << testCase.name;
    }
}

TEST(HostileInputTest, OversizedHeadersAreRefusedAsOutOfMemory)
{
    for (const auto& bytes : {HugeJpeg(), HugePng(), HugeGif(), HugeBmp()}) {
        std::unique_ptr<Bitmap> bitmap;
        // Stricter than the test above, which would also accept E_FAIL: a size too large to hold
        // must be told apart from damaged data.
        EXPECT_EQ(Bitmap::FromStream(StreamOver(bytes).Get(), &bitmap), E_OUTOFMEMORY);
    }
}

TEST(HostileInputTest, OversizedProgressiveJpegIsRefusedEvenWhenScaledDown)
{
    std::unique_ptr<Bitmap> bitmap;
    DecodeOptions fit;
    fit.fitWidth = 100;
    fit.fitHeight = 100;
    EXPECT_EQ(Bitmap::FromStream(StreamOver(HugeProgressiveJpeg()).Get(), &bitmap, fit), E_OUTOFMEMORY);
}

TEST(HostileInputTest, FixturesThemselvesDecode)
{
    const Fixtures& fixtures = MadeFixtures();
    for (const auto* bytes :
         {&fixtures.jpeg, &fixtures.progressive, &fixtures.png, &fixtures.gif, &fixtures.bmp24, &fixtures.bmp8}) {
        std::unique_ptr<Bitmap> bitmap;
        EXPECT_EQ(Bitmap::FromStream(StreamOver(*bytes).Get(), &bitmap), S_OK);
    }
}

TEST(HostileInputTest, MissingFileFails)
{
    std::unique_ptr<Bitmap> bitmap;
    EXPECT_EQ(Bitmap::FromFile(L"/nonexistent/lumaro/picture.jpg", &bitmap), E_FAIL);
}

} // namespace
