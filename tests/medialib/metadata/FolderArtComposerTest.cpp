// The composite drawing: prints of one, two and three pictures against golden PNGs,
// and the composite's PNG decoding to what was drawn.
// LUMARO_WRITE_GOLDEN=1 writes the goldens anew instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/ImageEncoderClsid.h"
#include "medialib/art/ArtTestHelpers.h"
#include "medialib/art/EncodeBitmap.h"
#include "medialib/metadata/FolderArtComposer.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/GfxTestHelpers.h"

namespace {

// A picture of its own colours: a horizontal gradient with a darker square in its
// upper left quarter, so orientation and aspect show in the composite.
std::unique_ptr<Bitmap> TestPicture(int width, int height, std::uint32_t colour)
{
    std::unique_ptr<Bitmap> bitmap;
    EXPECT_EQ(Bitmap::Create(width, height, PixelFormat32bppARGB, &bitmap), S_OK);
    BitmapData data;
    EXPECT_EQ(bitmap->LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &data), S_OK);
    auto* pixels = static_cast<std::uint32_t*>(data.Scan0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t shade = static_cast<std::uint32_t>(255 * x / width);
            std::uint32_t pixel = (colour & 0xFFFF00FFu) | (shade << 8);
            if (x < width / 4 && y < height / 4)
                pixel = 0xFF202020u;
            pixels[static_cast<size_t>(y * width + x)] = pixel;
        }
    }
    EXPECT_EQ(bitmap->UnlockBits(&data), S_OK);
    return bitmap;
}

TEST(FolderArtComposerTest, CompositesMatchTheirGoldens)
{
    const auto wide = TestPicture(160, 90, 0xFFC02040u);
    const auto tall = TestPicture(60, 100, 0xFF2040C0u);
    const auto square = TestPicture(80, 80, 0xFF40A020u);
    const std::vector<std::vector<const Bitmap*>> cases = {
        {wide.get()},
        {wide.get(), tall.get()},
        {wide.get(), tall.get(), square.get()},
    };
    const bool writeGolden = std::getenv("LUMARO_WRITE_GOLDEN") != nullptr;
    for (const auto& pictures : cases) {
        const std::string golden =
            std::string(LUMARO_FIXTURE_DIR "/folderart/prints") + std::to_string(pictures.size()) + ".png";
        SCOPED_TRACE(golden);
        std::unique_ptr<Bitmap> composite;
        ASSERT_EQ(DrawFolderArt(pictures, &composite), S_OK);
        ASSERT_EQ(composite->GetWidth(), kFolderArtSide);
        ASSERT_EQ(composite->GetHeight(), kFolderArtSide);
        if (writeGolden) {
            CLSID png{};
            ASSERT_GE(GetImageEncoderClsid(L"image/png", &png), 0);
            ASSERT_EQ(composite->Save(Utf8ToWide(golden), png), S_OK);
            continue;
        }
        std::unique_ptr<Bitmap> expected;
        ASSERT_EQ(Bitmap::FromFile(Utf8ToWide(golden), &expected), S_OK);
        const std::vector<std::uint32_t> made = gfxtest::LockedPixels(*composite);
        const std::vector<std::uint32_t> wanted = gfxtest::LockedPixels(*expected);
        ASSERT_EQ(made.size(), wanted.size());
        int worst = 0;
        for (size_t i = 0; i < made.size(); ++i)
            worst = std::max(worst, gfxtest::ChannelDistance(made[i], wanted[i]));
        EXPECT_LE(worst, 2);
        // The warp leaves the corners of the right edge empty.
        EXPECT_EQ(made[kFolderArtSide - 1] >> 24, 0u);
        EXPECT_EQ(made[made.size() - 1] >> 24, 0u);
    }
}

TEST(FolderArtComposerTest, DrawingNeedsOneToThreePictures)
{
    const auto picture = TestPicture(10, 10, 0xFF808080u);
    std::unique_ptr<Bitmap> composite;
    EXPECT_EQ(DrawFolderArt({}, &composite), E_INVALIDARG);
    const std::vector<const Bitmap*> four(4, picture.get());
    EXPECT_EQ(DrawFolderArt(four, &composite), E_INVALIDARG);
    EXPECT_EQ(composite, nullptr);
}

// The composite's PNG is written for speed: it must still decode to the very pixels
// drawn, at the composite's size.
TEST(FolderArtComposerTest, EncodedCompositeDecodesToTheDrawnPixels)
{
    const auto wide = TestPicture(160, 90, 0xFFC02040u);
    const auto tall = TestPicture(60, 100, 0xFF2040C0u);
    const auto square = TestPicture(80, 80, 0xFF40A020u);
    const std::vector<const Bitmap*> pictures = {wide.get(), tall.get(), square.get()};
    std::unique_ptr<Bitmap> composite;
    ASSERT_EQ(DrawFolderArt(pictures, &composite), S_OK);
    ComPtr<IStream> png;
    ASSERT_EQ(EncodeBitmap(*composite, L"image/png", png), S_OK);
    std::unique_ptr<Bitmap> decoded;
    ASSERT_EQ(Bitmap::FromStream(png.Get(), &decoded), S_OK);
    ASSERT_EQ(decoded->GetWidth(), kFolderArtSide);
    ASSERT_EQ(decoded->GetHeight(), kFolderArtSide);
    EXPECT_EQ(gfxtest::LockedPixels(*decoded), gfxtest::LockedPixels(*composite));
}

} // namespace
