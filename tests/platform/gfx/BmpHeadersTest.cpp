// Bitmap files with the header forms that ffmpeg does not write: the core header,
// V4/V5 headers with bit fields and alpha, and a palette shorter than its indexes.
#include <gtest/gtest.h>

#include "GfxTestHelpers.h"
#include "platform/gfx/Bitmap.h"

using namespace gfxtest;

namespace {

// Appends the value with its lowest byte first. Bytes from the fifth on are zero, which lets one
// call fill a longer gap and avoids shifting a 32-bit value by 32 or more.
void Put(std::vector<std::uint8_t>& bytes, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i < 4 ? value >> (8 * i) : 0));
}

// A 2 x 2 picture: the file header, the given header, then palette and rows.
std::vector<std::uint8_t> BmpFile(const std::vector<std::uint8_t>& header, const std::vector<std::uint8_t>& palette,
                                  const std::vector<std::uint8_t>& rows)
{
    std::vector<std::uint8_t> bytes = {'B', 'M'};
    Put(bytes, static_cast<std::uint32_t>(14 + header.size() + palette.size() + rows.size()), 4);
    Put(bytes, 0, 4);
    // Offset of the pixel rows: a 40-byte header with an 8-byte palette gives 14 + 40 + 8 = 62.
    Put(bytes, static_cast<std::uint32_t>(14 + header.size() + palette.size()), 4);
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), palette.begin(), palette.end());
    bytes.insert(bytes.end(), rows.begin(), rows.end());
    return bytes;
}

// The width is fixed at 2. A negative height stores the rows top-down, a positive one bottom-up.
std::vector<std::uint8_t> InfoHeader(std::uint32_t size, int bits, std::uint32_t compression, std::int32_t height,
                                     std::uint32_t colours, const std::vector<std::uint32_t>& masks)
{
    std::vector<std::uint8_t> header;
    Put(header, size, 4);
    Put(header, 2, 4);
    Put(header, static_cast<std::uint32_t>(height), 4);
    Put(header, 1, 2);
    Put(header, static_cast<std::uint32_t>(bits), 2);
    Put(header, compression, 4);
    Put(header, 0, 4 * 3);
    Put(header, colours, 4);
    Put(header, 0, 4);
    for (std::uint32_t mask : masks)
        Put(header, mask, 4);
    // The fields above fill exactly 40 bytes, so masks passed with size 40 would be cut off here;
    // longer headers are padded with zeros.
    header.resize(size, 0);
    return header;
}

// Returns the pixels top row first as 0xAARRGGBB. A failed decode is reported and gives an empty
// list, so the caller's comparison fails as well without touching a null bitmap.
std::vector<std::uint32_t> Decoded(const std::vector<std::uint8_t>& bytes)
{
    std::unique_ptr<Bitmap> bitmap;
    EXPECT_EQ(Bitmap::FromStream(StreamOver(bytes).Get(), &bitmap), S_OK);
    if (!bitmap)
        return {};
    EXPECT_EQ(bitmap->GetWidth(), 2);
    EXPECT_EQ(bitmap->GetHeight(), 2);
    return LockedPixels(*bitmap);
}

TEST(BmpHeadersTest, CoreHeaderWithThreeBytePalette)
{
    std::vector<std::uint8_t> header;
    Put(header, 12, 4);
    Put(header, 2, 2);
    Put(header, 2, 2);
    Put(header, 1, 2);
    Put(header, 8, 2);
    // Entries are blue, green, red with no fourth byte, so entry n starts at 3 * n.
    std::vector<std::uint8_t> palette(256 * 3, 0);
    palette[3] = 0xFF; // entry 1: blue
    palette[6 + 1] = 0xFF; // entry 2: green
    const std::vector<std::uint8_t> rows = {1, 2, 0, 0, 2, 1, 0, 0}; // bottom row first
    EXPECT_EQ(Decoded(BmpFile(header, palette, rows)),
              (std::vector<std::uint32_t>{0xFF00FF00u, 0xFF0000FFu, 0xFF0000FFu, 0xFF00FF00u}));
}

TEST(BmpHeadersTest, V5BitFieldsKeepAlphaAndV4WithoutAlphaMaskIsOpaque)
{
    // Bytes are blue, green, red, alpha: 00 00 FF 80 reads as 0x80FF0000.
    const std::vector<std::uint8_t> rows = {0x00, 0x00, 0xFF, 0x80, 0x00, 0xFF, 0x00, 0xFF, // red half, green
                                            0xFF, 0x00, 0x00, 0x00, 0x10, 0x20, 0x30, 0xFF}; // blue clear, grey
    const auto v5 = InfoHeader(124, 32, 3, -2, 0, {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u});
    // A fully transparent pixel comes back as 0, with its blue dropped. Without an alpha mask the
    // same four bytes are opaque blue.
    EXPECT_EQ(Decoded(BmpFile(v5, {}, rows)),
              (std::vector<std::uint32_t>{0x80FF0000u, 0xFF00FF00u, 0x00000000u, 0xFF302010u}));
    const auto v4 = InfoHeader(108, 32, 3, -2, 0, {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0});
    EXPECT_EQ(Decoded(BmpFile(v4, {}, rows)),
              (std::vector<std::uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF302010u}));
}

TEST(BmpHeadersTest, InfoHeaderBitFieldsFollowTheHeader)
{
    const std::vector<std::uint8_t> rows = {0x00, 0xF8, 0xE0, 0x07,
                                            0x1F, 0x00, 0xFF, 0xFF}; // 565: red, green / blue, white
    auto header = InfoHeader(40, 16, 3, 2, 0, {});
    // The masks come after the 40 bytes but are passed as part of the header, so BmpFile counts
    // them and puts the rows at 14 + 52 = 66.
    for (std::uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu})
        Put(header, mask, 4);
    std::vector<std::uint8_t> bytes = BmpFile(header, {}, rows);
    EXPECT_EQ(Decoded(bytes), (std::vector<std::uint32_t>{0xFF0000FFu, 0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u}));
}

TEST(BmpHeadersTest, IndexesBeyondAShortPaletteReadAsBlack)
{
    const auto header = InfoHeader(40, 4, 0, 2, 2, {});
    const std::vector<std::uint8_t> palette = {0xFF, 0xFF, 0xFF, 0, 0x00, 0x00, 0xFF, 0};
    // The high half of a byte is the left pixel. 0x01 gives entries 0 and 1, white and red, in the
    // bottom row; 0x2F gives 2 and 15, both past the two-entry palette.
    const std::vector<std::uint8_t> rows = {0x01, 0, 0, 0, 0x2F, 0, 0, 0};
    EXPECT_EQ(Decoded(BmpFile(header, palette, rows)),
              (std::vector<std::uint32_t>{0xFF000000u, 0xFF000000u, 0xFFFFFFFFu, 0xFFFF0000u}));
}

TEST(BmpHeadersTest, RunLengthEncodingIsRefused)
{
    // Compression 1 is run-length encoding. The palette is complete at 256 * 4 = 1024 bytes, so it
    // cannot be what the decoder objects to.
    const auto header = InfoHeader(40, 8, 1, 2, 0, {});
    std::unique_ptr<Bitmap> bitmap;
    const std::vector<std::uint8_t> bytes = BmpFile(header, std::vector<std::uint8_t>(1024, 0), {2, 0, 0, 1});
    EXPECT_EQ(Bitmap::FromStream(StreamOver(bytes).Get(), &bitmap), E_FAIL);
}

} // namespace
