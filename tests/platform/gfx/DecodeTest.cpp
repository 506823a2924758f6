// Decoding every supported kind of picture file, compared pixel by pixel with the
// source picture or with ffmpeg's reading of the same file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "GfxTestHelpers.h"
#include "platform/com/ComObject.h"
#include "platform/com/MemoryStream.h"
#include "platform/gfx/Bitmap.h"

using namespace gfxtest;

namespace {

// The Source values compare with the generated picture. The Reference values suit files whose
// making already changed the pixels, such as a reduced palette, where only another reader of the
// same file can tell what is right.
enum class Expect {
    Source, // the source picture exactly
    SourceNear, // the source picture within one step
    SourceOpaque, // the source picture with every alpha made 0xFF
    SourceLossy, // the source picture within JPEG's error
    // The source picture turned grey by Gray, within JPEG's error.
    SourceGrayLossy,
    Reference, // ffmpeg's reading of the same file exactly
    ReferenceNear, // ffmpeg's reading within one step
};

struct DecodeCase {
    const char* name;
    // Makes the file's bytes, using the test's folder for scratch files. An empty result means the
    // file could not be made and fails the test.
    std::function<std::vector<std::uint8_t>(const TemporaryFolder&)> make;
    Expect expect;
    // Has to agree with the picture the file was made from when the result is compared with the
    // source; the Reference values ignore it.
    bool alphaSource = false;
};

// GoogleTest finds this by its name and argument types and prints the case's name in place of its
// raw bytes.
void PrintTo(const DecodeCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

// Returns a maker instead of running ffmpeg at once. The arguments are captured by copy because
// the maker is called long after this function has returned.
std::function<std::vector<std::uint8_t>(const TemporaryFolder&)> Ffmpeg(bool withAlpha, std::string arguments,
                                                                        std::string file)
{
    return [=](const TemporaryFolder& folder) {
        const std::string path = folder.File(file);
        return MakeWithFfmpeg(folder, withAlpha, arguments, path) ? ReadBytes(path) : std::vector<std::uint8_t>{};
    };
}

std::function<std::vector<std::uint8_t>(const TemporaryFolder&)> Libjpeg(JpegKind kind)
{
    return [=](const TemporaryFolder&) { return EncodeJpegWithLibjpeg(SourcePixels(), kWidth, kHeight, kind); };
}

// The bottom-up 24-bit file turned into its top-down form.
std::vector<std::uint8_t> TopDownBmp(const TemporaryFolder& folder)
{
    std::vector<std::uint8_t> bytes = Ffmpeg(false, "-pix_fmt bgr24", "bottomup.bmp")(folder);
    // Reads just the low two bytes of the pixel offset, enough for headers below 64 KB.
    const size_t offset = bytes[10] | (bytes[11] << 8);
    // Leaves out row padding, which is right only while kWidth * 3 is a multiple of 4.
    const size_t stride = kWidth * 3;
    std::vector<std::uint8_t> flipped(bytes.begin(), bytes.begin() + static_cast<long>(offset));
    for (int y = kHeight - 1; y >= 0; --y) {
        const auto row = bytes.begin() + static_cast<long>(offset + static_cast<size_t>(y) * stride);
        flipped.insert(flipped.end(), row, row + static_cast<long>(stride));
    }
    // The height field is at bytes 22 to 25, and its negative sign marks the rows as top-down.
    // Flipping the rows without it would turn the picture upside down.
    const std::int32_t height = -kHeight;
    for (int i = 0; i < 4; ++i)
        flipped[22 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (8 * i));
    return flipped;
}

// An 8-bit file whose colour count says 0: the palette is 256 entries.
std::vector<std::uint8_t> Bmp8WithoutColourCount(const TemporaryFolder& folder)
{
    std::vector<std::uint8_t> bytes = Ffmpeg(false, "-pix_fmt pal8", "pal8.bmp")(folder);
    // The colour count lies 32 bytes into the info header, which follows the 14-byte file header:
    // 14 + 32 = 46.
    for (int i = 0; i < 4; ++i)
        bytes[46 + i] = 0;
    return bytes;
}

// Builds a palette from the picture itself and keeps one entry for transparency. Alpha turns into
// all or nothing around 128, so files made this way cannot match the source exactly.
const char* const kPalette =
    "-vf 'split[a][b];[a]palettegen=reserve_transparent=1[p];[b][p]paletteuse=alpha_threshold=128'";

// Names become part of the test names, so they must be unique and consist of letters, digits or
// underscores. Building the list creates no picture files; each maker runs inside its own test.
std::vector<DecodeCase> Cases()
{
    return {
        {"Jpeg420", Ffmpeg(false, "-pix_fmt yuvj420p", "a.jpg"), Expect::SourceLossy},
        {"JpegGray", Libjpeg(JpegKind::Gray), Expect::SourceGrayLossy},
        {"JpegProgressive", Libjpeg(JpegKind::Progressive), Expect::SourceLossy},
        {"JpegCmyk", Libjpeg(JpegKind::Cmyk), Expect::SourceLossy},
        {"JpegAdobeCmyk", Libjpeg(JpegKind::AdobeInvertedCmyk), Expect::SourceLossy},
        {"PngRgba", Ffmpeg(true, "-pix_fmt rgba", "a.png"), Expect::Source, true},
        {"PngPaletteTrns", Ffmpeg(true, std::string(kPalette) + " -pix_fmt pal8", "p.png"), Expect::Reference},
        // libpng's simplified reader rounds 16-bit samples through its sRGB tables.
        {"Png16Bit", Ffmpeg(false, "-pix_fmt rgb48be", "w.png"), Expect::SourceNear},
        {"PngGray", Ffmpeg(false, "-pix_fmt gray", "g.png"), Expect::Reference},
        {"GifTransparent", Ffmpeg(true, kPalette, "t.gif"), Expect::Reference},
        {"Bmp24BottomUp", Ffmpeg(false, "-pix_fmt bgr24", "a.bmp"), Expect::Source},
        {"Bmp24TopDown", TopDownBmp, Expect::Source},
        {"Bmp32Opaque", Ffmpeg(true, "-pix_fmt bgra", "b.bmp"), Expect::SourceOpaque, true},
        {"Bmp8ColourCount0", Bmp8WithoutColourCount, Expect::Reference},
        {"Bmp16Bitfields565", Ffmpeg(false, "-pix_fmt rgb565le", "c.bmp"), Expect::ReferenceNear},
        {"Bmp1Bit", Ffmpeg(false, "-pix_fmt monob", "d.bmp"), Expect::Reference},
    };
}

// Plain average of the three channels, made opaque: 0xFF336699 gives (51 + 102 + 153) / 3 = 102,
// so 0xFF666666.
std::uint32_t Gray(std::uint32_t argb)
{
    const std::uint32_t level = (((argb >> 16) & 0xFF) + ((argb >> 8) & 0xFF) + (argb & 0xFF)) / 3;
    return 0xFF000000u | (level << 16) | (level << 8) | level;
}

void ExpectWithin(const std::vector<std::uint32_t>& actual, const std::vector<std::uint32_t>& expected, int tolerance)
{
    // Stops this helper before the loop could read past the shorter list; the calling test itself
    // goes on.
    ASSERT_EQ(actual.size(), expected.size());
    int mismatches = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        // The count goes up only for pixels beyond the tolerance. Just the first five are printed,
        // so a wholly wrong picture does not flood the log, while the final check still reports
        // the total.
        if (ChannelDistance(actual[i], expected[i]) > tolerance && ++mismatches <= 5)
            ADD_FAILURE() << "pixel " << i % kWidth << "," << i / kWidth << ": " << std::hex << actual[i]
                          << " expected " << expected[i];
    }
    EXPECT_EQ(mismatches, 0);
}

// JPEG: the centres of the solid blocks are close, and the whole picture is close
// on average (block edges blur under 4:2:0).
void ExpectLossy(const std::vector<std::uint32_t>& actual, const std::vector<std::uint32_t>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    // Samples x = 8, 24, 40 and 56 in row 12, the middle of each 16-pixel block, away from the
    // blurred edges.
    for (int block = 0; block < 4; ++block)
        EXPECT_LE(ChannelDistance(At(actual, block * 16 + 8, 12), At(expected, block * 16 + 8, 12)), 12)
            << "block " << block;
    long total = 0;
    for (size_t i = 0; i < actual.size(); ++i)
        total += ChannelDistance(actual[i], expected[i]);
    // Integer division drops the fraction, so a mean just under 9 still passes.
    EXPECT_LE(total / static_cast<long>(actual.size()), 8);
}

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, DecodesFromFileAndStreamWithExactSize)
{
    const DecodeCase& testCase = GetParam();
    TemporaryFolder folder;
    const std::vector<std::uint8_t> bytes = testCase.make(folder);
    // A picture that could not be made fails the test; it is not skipped.
    ASSERT_FALSE(bytes.empty());
    // The name has no extension, so the decoder has to recognise the format from the contents.
    const std::string path = folder.File("picture");
    WriteBytes(path, bytes);

    std::unique_ptr<Bitmap> fromFile;
    // Widens the path byte by byte, which is correct only for ASCII paths.
    ASSERT_EQ(Bitmap::FromFile(std::wstring(path.begin(), path.end()), &fromFile), S_OK);
    std::unique_ptr<Bitmap> fromStream;
    ASSERT_EQ(Bitmap::FromStream(StreamOver(bytes).Get(), &fromStream), S_OK);
    EXPECT_EQ(fromFile->GetWidth(), kWidth);
    EXPECT_EQ(fromFile->GetHeight(), kHeight);
    const std::vector<std::uint32_t> pixels = LockedPixels(*fromFile);
    // Both routes must agree exactly, so the comparisons below need to look at the file's pixels
    // only.
    EXPECT_EQ(LockedPixels(*fromStream), pixels);

    std::vector<std::uint32_t> source = SourcePixels(testCase.alphaSource);
    switch (testCase.expect) {
    case Expect::Source:
        ExpectWithin(pixels, source, 0);
        break;
    case Expect::SourceNear:
        ExpectWithin(pixels, source, 1);
        break;
    // Only the alpha changes, for example 0x80FF0000 to 0xFFFF0000; the colour under it must come
    // through untouched.
    case Expect::SourceOpaque:
        for (std::uint32_t& pixel : source)
            pixel |= 0xFF000000u;
        ExpectWithin(pixels, source, 0);
        break;
    case Expect::SourceLossy:
        ExpectLossy(pixels, source);
        break;
    case Expect::SourceGrayLossy:
        for (std::uint32_t& pixel : source)
            pixel = Gray(pixel);
        ExpectLossy(pixels, source);
        break;
    case Expect::Reference:
        ExpectWithin(pixels, FfmpegPixels(folder, path), 0);
        break;
    case Expect::ReferenceNear:
        ExpectWithin(pixels, FfmpegPixels(folder, path), 1);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodeTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

TEST(DecodeAlphaTest, TransparencyReadsBackStraight)
{
    TemporaryFolder folder;
    for (const char* file : {"a.png", "t.gif", "p.png"}) {
        const std::string path = folder.File(file);
        // Compared as std::string because == on two char pointers would compare addresses.
        const std::string arguments = std::string(file) == "a.png" ? "-pix_fmt rgba" : kPalette;
        ASSERT_TRUE(MakeWithFfmpeg(folder, true, arguments, path));
        std::unique_ptr<Bitmap> bitmap;
        ASSERT_EQ(Bitmap::FromFile(std::wstring(path.begin(), path.end()), &bitmap), S_OK);
        EXPECT_EQ(bitmap->GetPixelFormat(), PixelFormat32bppARGB) << file;
        const std::vector<std::uint32_t> pixels = LockedPixels(*bitmap);
        EXPECT_EQ(At(pixels, 2, 1) >> 24, 0u) << file;
        // Only the RGBA file can hold half-transparent pixels. Straight alpha gives 0x80FF0000,
        // where premultiplied colour would read 0x80800000.
        if (std::string(file) == "a.png") {
            EXPECT_EQ(At(pixels, 1, 1), 0x80FF0000u);
        }
    }
}

TEST(DecodeAlphaTest, OpaqueFormatsDecodeWithoutAlpha)
{
    std::unique_ptr<Bitmap> bitmap;
    const std::vector<std::uint8_t> jpeg = EncodeJpegWithLibjpeg(SourcePixels(), kWidth, kHeight, JpegKind::Baseline);
    ASSERT_EQ(Bitmap::FromStream(StreamOver(jpeg).Get(), &bitmap), S_OK);
    // The format must say that there is no alpha, not merely hold pixels that are all opaque.
    EXPECT_EQ(bitmap->GetPixelFormat(), PixelFormat24bppRGB);
}

struct ReducedCase {
    // The picture's size, the box asked for (0 x 0 for none) and the size expected after decoding.
    int width, height, fitWidth, fitHeight;
    int decodedWidth, decodedHeight;
    // The box itself must be covered, not the picture fitted into it.
    bool cover = false;
};

TEST(ReducedDecodeTest, JpegDecodesAtTheSmallestScaleThatCoversTheFitOrTheBox)
{
    // Take 800 x 600 in a 300 x 300 box: the fitted picture is 300 x 225, a quarter (200 x 150) is
    // too small, so a half is used. With cover and a 100 x 100 box, an eighth is only 75 high, so
    // a quarter is used. The 2-row strip at an eighth would be 0.25 rows high and is rounded up to
    // 1.
    const ReducedCase cases[] = {
        {800, 600, 100, 100, 100, 75}, // an eighth covers 100 x 75
        {800, 600, 300, 300, 400, 300}, // a half covers 300 x 225
        {800, 600, 0, 0, 800, 600}, // no hint: full size
        {3000, 2, 300, 300, 375, 1}, // a thin strip keeps one row
        {200, 150, 300, 300, 200, 150}, // already small enough
        {800, 600, 100, 100, 200, 150, true}, // a quarter covers the whole box
        {800, 600, 300, 100, 400, 300, true}, // its width asks for a half
        {200, 150, 300, 300, 200, 150, true}, // a box larger than the picture
    };
    for (const ReducedCase& c : cases) {
        // One solid colour, so the first pixel should stay the same at every scale, apart from
        // JPEG's small error.
        std::vector<std::uint32_t> pixels(static_cast<size_t>(c.width) * static_cast<size_t>(c.height), 0xFF336699u);
        const std::vector<std::uint8_t> jpeg = EncodeJpegWithLibjpeg(pixels, c.width, c.height, JpegKind::Baseline);
        std::unique_ptr<Bitmap> bitmap;
        ASSERT_EQ(Bitmap::FromStream(StreamOver(jpeg).Get(), &bitmap, DecodeOptions{c.fitWidth, c.fitHeight, c.cover}),
                  S_OK);
        EXPECT_EQ(bitmap->GetWidth(), c.decodedWidth) << c.width << "x" << c.height << " fit " << c.fitWidth;
        EXPECT_EQ(bitmap->GetHeight(), c.decodedHeight) << c.width << "x" << c.height << " fit " << c.fitWidth;
        EXPECT_LE(ChannelDistance(LockedPixels(*bitmap)[0], 0xFF336699u), 4);
    }
}

} // namespace

namespace {

// The first frame moved 32 pixels right: the part inside the screen is kept and the
// uncovered part of the screen stays transparent.
TEST(DecodeGifTest, FramePartlyOutsideItsScreenIsClipped)
{
    TemporaryFolder folder;
    const std::string path = folder.File("moved.gif");
    ASSERT_TRUE(MakeWithFfmpeg(folder, false, "", path));
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    // Read before the bytes are changed, so it shows the frame in its original place.
    const std::vector<std::uint32_t> reference = FfmpegPixels(folder, path);
    const std::vector<std::uint8_t> control = {0x21, 0xF9, 0x04};
    const auto found = std::search(bytes.begin(), bytes.end(), control.begin(), control.end());
    ASSERT_NE(found, bytes.end());
    // The graphic control block is 8 bytes long, and the image descriptor is expected right behind
    // it. The next check makes sure of that before a byte is overwritten.
    const size_t descriptor = static_cast<size_t>(found - bytes.begin()) + 8;
    ASSERT_EQ(bytes[descriptor], 0x2C);
    // Low byte of the frame's left position.
    bytes[descriptor + 1] = 32;
    std::unique_ptr<Bitmap> bitmap;
    ASSERT_EQ(Bitmap::FromStream(StreamOver(bytes).Get(), &bitmap), S_OK);
    ASSERT_EQ(bitmap->GetWidth(), kWidth);
    const std::vector<std::uint32_t> pixels = LockedPixels(*bitmap);
    // Column 5 lies left of the moved frame and must be clear; column 40 shows the frame's own
    // column 40 - 32 = 8.
    for (int y = 0; y < kHeight; y += 7) {
        EXPECT_EQ(At(pixels, 5, y), 0u) << y;
        EXPECT_EQ(At(pixels, 40, y), At(reference, 8, y)) << y;
    }
}

// A stream whose statistics tell a length off by a set amount.
class MistoldStream : public MemoryStream {
public:
    MistoldStream(const std::vector<std::uint8_t>& bytes, LONGLONG error)
            : MemoryStream(std::make_shared<const std::vector<BYTE>>(bytes), {}),
              error_(error)
    {}
    HRESULT Stat(STATSTG* statistics, DWORD flags) override
    {
        const HRESULT result = MemoryStream::Stat(statistics, flags);
        // The cast lets a negative error subtract by unsigned wrap-around. An empty stream told
        // 300 short therefore reports a length close to 2^64.
        statistics->cbSize.QuadPart += static_cast<ULONGLONG>(error_);
        return result;
    }

private:
    const LONGLONG error_;
};

// A stream's bytes are read from where it stands to its end, whatever its length is
// against the sizes the reader asks in (the length it tells, 512, 64 KB), and whatever
// length it tells.
TEST(ReadStreamBytesTest, ReadsFromThePositionToTheEnd)
{
    for (const size_t length : {0, 1, 511, 512, 513, 65536, 65536 + 700, 200000}) {
        // The told length is right, too short, slightly too long, or 2^40 bytes too long, which a
        // reader must not simply allocate.
        for (const LONGLONG error : {LONGLONG{0}, LONGLONG{-300}, LONGLONG{50}, LONGLONG{1} << 40}) {
            for (const size_t position : {size_t{0}, length / 2}) {
                SCOPED_TRACE(testing::Message() << length << " told " << error << " from " << position);
                std::vector<std::uint8_t> bytes(length);
                // at * 7 alone repeats every 256 bytes. The at / 251 term breaks that up: byte 0
                // is 0 and byte 256 is 1, so a block read twice or left out shows.
                for (size_t at = 0; at < length; ++at)
                    bytes[at] = static_cast<std::uint8_t>(at * 7 + at / 251);
                ComPtr<MistoldStream> stream = MakeComObject<MistoldStream>(bytes, error);
                LARGE_INTEGER offset{};
                offset.QuadPart = static_cast<LONGLONG>(position);
                ASSERT_EQ(stream->Seek(offset, STREAM_SEEK_SET, nullptr), S_OK);
                // Starts with old contents, which the call must replace and not append to.
                std::vector<std::uint8_t> read{1, 2, 3};
                ASSERT_EQ(Bitmap::ReadStreamBytes(stream.Get(), &read), S_OK);
                // With both ends given, equal also fails when the lengths differ.
                EXPECT_TRUE(std::equal(read.begin(), read.end(), bytes.begin() + static_cast<std::ptrdiff_t>(position),
                                       bytes.end()));
            }
        }
    }
}

} // namespace
