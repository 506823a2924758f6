// A picture costs what its file holds, not what its header claims: small files that
// claim huge sizes fail before their canvas is allocated, while real large pictures
// still decode.
#include <gtest/gtest.h>

#include "GfxTestHelpers.h"
#include "support/AllocationWatch.h"

using namespace gfxtest;
using test_support::AllocationWatch;

namespace {

constexpr std::size_t kAllocationLimit = 16u << 20;

void PutLittle16(std::vector<std::uint8_t>& bytes, size_t offset, unsigned value)
{
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLittle32(std::vector<std::uint8_t>& bytes, size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// About 100 bytes: a screen and one frame of 19,000 x 11,000 with a few LZW bytes.
std::vector<std::uint8_t> TinyGifClaiming(unsigned width, unsigned height)
{
    std::vector<std::uint8_t> bytes = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    PutLittle16(bytes, 6, width);
    PutLittle16(bytes, 8, height);
    const size_t descriptor = bytes.size();
    bytes.insert(bytes.end(), {0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2});
    PutLittle16(bytes, descriptor + 5, width);
    PutLittle16(bytes, descriptor + 7, height);
    bytes.push_back(70);
    bytes.insert(bytes.end(), 70, 0x8C);
    bytes.resize(100, 0);
    return bytes;
}

// The source picture as a file of that name, made by ffmpeg; empty when it could not be.
std::vector<std::uint8_t> SourceFile(const std::string& name, bool withAlpha, const std::string& arguments)
{
    TemporaryFolder folder;
    const std::string path = folder.File(name);
    return MakeWithFfmpeg(folder, withAlpha, arguments, path) ? ReadBytes(path) : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> PngClaiming(std::uint32_t side)
{
    std::vector<std::uint8_t> bytes = SourceFile("a.png", true, "-pix_fmt rgba");
    if (bytes.size() < 33)
        return {};
    for (size_t offset : {size_t{16}, size_t{20}})
        for (int i = 0; i < 4; ++i)
            bytes[offset + static_cast<size_t>(i)] = static_cast<std::uint8_t>(side >> (8 * (3 - i)));
    const std::uint32_t crc = Crc32(bytes.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        bytes[29 + static_cast<size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * (3 - i)));
    return bytes;
}

std::vector<std::uint8_t> BmpClaiming(std::uint32_t side)
{
    std::vector<std::uint8_t> bytes = SourceFile("a.bmp", false, "-pix_fmt bgr24");
    if (bytes.size() < 26)
        return {};
    PutLittle32(bytes, 18, side);
    PutLittle32(bytes, 22, side);
    return bytes;
}

TEST(ClaimedSizeTest, SmallFilesClaimingHugePicturesFailWithoutAllocatingThem)
{
#if defined(__SANITIZE_ADDRESS__)
    ASSERT_TRUE(AllocationWatch::Available());
#endif
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> files = {
        {"GIF 19000 x 11000", TinyGifClaiming(19000, 11000)},
        {"PNG 30000 x 30000", PngClaiming(30000)},
        {"PNG 16000 x 16000", PngClaiming(16000)},
        {"BMP 30000 x 30000", BmpClaiming(30000)},
        {"BMP 16000 x 16000", BmpClaiming(16000)},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        ASSERT_GT(bytes.size(), 33u);
        const ComPtr<IStream> stream = StreamOver(bytes);
        std::unique_ptr<Bitmap> bitmap;
        AllocationWatch watch;
        const HRESULT result = Bitmap::FromStream(stream.Get(), &bitmap);
        EXPECT_TRUE(result == E_FAIL || result == E_OUTOFMEMORY) << std::hex << result;
        if (AllocationWatch::Available()) {
            EXPECT_LT(watch.Largest(), kAllocationLimit);
        }
    }
    EXPECT_EQ(TinyGifClaiming(19000, 11000).size(), 100u);
}

// A 12-megapixel photo: its canvas is three times the allocation limit above, and its
// file is as honest as a camera's, so no guard may refuse it.
TEST(ClaimedSizeTest, RealLargePicturesStillDecode)
{
    TemporaryFolder folder;
    for (const char* name : {"large.jpg", "large.png"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.File(name);
        ASSERT_TRUE(RunFfmpeg("-f lavfi -i testsrc2=size=4000x3000 -frames:v 1 " + path));
        std::unique_ptr<Bitmap> bitmap;
        ASSERT_EQ(Bitmap::FromStream(StreamOver(ReadBytes(path)).Get(), &bitmap), S_OK);
        EXPECT_EQ(bitmap->GetWidth(), 4000);
        EXPECT_EQ(bitmap->GetHeight(), 3000);
    }
}

} // namespace
