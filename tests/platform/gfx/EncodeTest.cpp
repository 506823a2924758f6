// Encoding into streams and files, and the encoder list.
#include <gtest/gtest.h>

#include "GfxTestHelpers.h"
#include "platform/com/Stream.h"
#include "platform/gfx/ImageEncoder.h"

using namespace gfxtest;

namespace {

std::unique_ptr<Bitmap> SourceBitmap(bool withAlpha, PixelFormat format)
{
    std::unique_ptr<Bitmap> bitmap;
    EXPECT_EQ(Bitmap::Create(kWidth, kHeight, format, &bitmap), S_OK);
    BitmapData data;
    EXPECT_EQ(bitmap->LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &data), S_OK);
    const std::vector<std::uint32_t> pixels = SourcePixels(withAlpha);
    // The picture is copied in one run, which relies on the rows lying without padding, that is,
    // on a Stride of kWidth * 4.
    std::copy(pixels.begin(), pixels.end(), static_cast<std::uint32_t*>(data.Scan0));
    EXPECT_EQ(bitmap->UnlockBits(&data), S_OK);
    return bitmap;
}

// Saves into a growing memory stream and reads the whole of it back, so tests can look at single
// bytes of the encoded file.
std::vector<std::uint8_t> Encode(const Bitmap& bitmap, const CLSID& encoder)
{
    ComPtr<IStream> stream;
    // TRUE makes the stream own its memory and free it on the last release.
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    EXPECT_EQ(bitmap.Save(stream.Get(), encoder), S_OK);
    // STATFLAG_NONAME leaves out the stream's name, which the caller would otherwise have to free.
    STATSTG statistics{};
    stream->Stat(&statistics, STATFLAG_NONAME);
    std::vector<std::uint8_t> bytes(statistics.cbSize.QuadPart);
    // Saving leaves the position after the written data, so without going back to the start the
    // read would find nothing.
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    bytes.resize(read);
    return bytes;
}

std::unique_ptr<Bitmap> Decode(const std::vector<std::uint8_t>& bytes)
{
    // A failed decode is recorded without ending the test, so callers check the pointer before
    // they use it.
    std::unique_ptr<Bitmap> bitmap;
    EXPECT_EQ(Bitmap::FromStream(StreamOver(bytes).Get(), &bitmap), S_OK);
    return bitmap;
}

TEST(EncodeTest, JpegDecodesBackCloselyAndEncodesDeterministically)
{
    const auto bitmap = SourceBitmap(false, PixelFormat24bppRGB);
    const std::vector<std::uint8_t> first = Encode(*bitmap, CLSID_JpegEncoder);
    ASSERT_GT(first.size(), 3u);
    // 0xFF 0xD8 is the start-of-image marker that opens a JPEG file.
    EXPECT_EQ(first[0], 0xFF);
    EXPECT_EQ(first[1], 0xD8);
    EXPECT_EQ(Encode(*bitmap, CLSID_JpegEncoder), first);
    const auto decoded = Decode(first);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->GetWidth(), kWidth);
    const std::vector<std::uint32_t> pixels = LockedPixels(*decoded);
    // JPEG is lossy and smears colour at the block edges, so the average over the picture is
    // limited rather than each pixel. The division drops the fraction, so an average of 8.9 still
    // passes.
    long total = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        total += ChannelDistance(pixels[i], SourcePixels()[i]);
    EXPECT_LE(total / static_cast<long>(pixels.size()), 8);
    // Pixel 40,12 lies in the middle of the blue block, columns 32 to 47, away from the smeared
    // edges.
    EXPECT_LE(ChannelDistance(At(pixels, 40, 12), 0xFF0000FFu), 12);
}

TEST(EncodeTest, JpegOfAlphaPictureKeepsStraightColour)
{
    std::unique_ptr<Bitmap> bitmap;
    ASSERT_EQ(Bitmap::Create(16, 16, PixelFormat32bppARGB, &bitmap), S_OK);
    BitmapData data;
    ASSERT_EQ(bitmap->LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &data), S_OK);
    // Orange at a quarter of full alpha tells straight colour from multiplied: multiplied by
    // 0x40/0xFF, the red 0xFF would be stored as 0x40. JPEG has no alpha, so the pixel is expected
    // back opaque with its red still near 0xFF.
    std::fill_n(static_cast<std::uint32_t*>(data.Scan0), 256, 0x40FF8000u);
    ASSERT_EQ(bitmap->UnlockBits(&data), S_OK);
    const auto decoded = Decode(Encode(*bitmap, CLSID_JpegEncoder));
    ASSERT_TRUE(decoded);
    EXPECT_LE(ChannelDistance(LockedPixels(*decoded)[0], 0xFFFF8000u), 6);
}

TEST(EncodeTest, PngRoundTripsExactlyWithAlpha)
{
    const auto bitmap = SourceBitmap(true, PixelFormat32bppARGB);
    const std::vector<std::uint8_t> bytes = Encode(*bitmap, CLSID_PngEncoder);
    ASSERT_GT(bytes.size(), 26u);
    // The 8-byte signature, the chunk's length and type, the width and height at 4 bytes each and
    // the bit depth fill bytes 0 to 24, which puts the colour type at 25.
    EXPECT_EQ(bytes[25], 6) << "colour type RGBA";
    const auto decoded = Decode(bytes);
    ASSERT_TRUE(decoded);
    // Exact equality is possible because the one invisible pixel of the source is all zero and so
    // has no colour to lose.
    EXPECT_EQ(LockedPixels(*decoded), SourcePixels(true));
}

TEST(EncodeTest, PngOfOpaqueBitmapIsRgb)
{
    const auto bitmap = SourceBitmap(false, PixelFormat24bppRGB);
    const std::vector<std::uint8_t> bytes = Encode(*bitmap, CLSID_PngEncoder);
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(bytes[25], 2) << "colour type RGB";
    const auto decoded = Decode(bytes);
    ASSERT_TRUE(decoded);
    // The file holds no alpha, so the pixels must read back with alpha 0xFF to equal the opaque
    // source.
    EXPECT_EQ(LockedPixels(*decoded), SourcePixels());
}

TEST(EncodeTest, SavesToFileAndLeavesNoFileOnFailure)
{
    TemporaryFolder folder;
    const auto bitmap = SourceBitmap(false, PixelFormat24bppRGB);
    const std::string path = folder.File("saved.png");
    const std::wstring widePath(path.begin(), path.end());
    ASSERT_EQ(bitmap->Save(widePath, CLSID_PngEncoder), S_OK);
    std::unique_ptr<Bitmap> reloaded;
    ASSERT_EQ(Bitmap::FromFile(widePath, &reloaded), S_OK);
    EXPECT_EQ(LockedPixels(*reloaded), SourcePixels());

    const std::string unknown = folder.File("unknown.img");
    // CLSID_NULL names no encoder, so the save has to fail without leaving a file at the path.
    EXPECT_EQ(bitmap->Save(std::wstring(unknown.begin(), unknown.end()), CLSID_NULL), E_INVALIDARG);
    EXPECT_TRUE(ReadBytes(unknown).empty());
    // An empty read could also come from an empty file, so the file's absence is checked
    // separately.
    EXPECT_NE(::access(unknown.c_str(), F_OK), 0);
}

TEST(EncodeTest, EncoderListHasJpegThenPng)
{
    const auto encoders = GetImageEncoders();
    // The size is asserted first because the lines below index both entries.
    ASSERT_EQ(encoders.size(), 2u);
    EXPECT_EQ(std::wstring(encoders[0].MimeType), L"image/jpeg");
    EXPECT_EQ(encoders[0].Clsid, CLSID_JpegEncoder);
    EXPECT_EQ(std::wstring(encoders[1].MimeType), L"image/png");
    EXPECT_EQ(encoders[1].Clsid, CLSID_PngEncoder);
}

} // namespace
