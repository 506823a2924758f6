// Loading an interned image into its windowed and full-screen cells: sizes from the
// design size, pictures never enlarged, empty pictures, and the Xcard variants.
#include "Lumaro/ui/resources/ImageLoader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "idl/OSDScreenMode.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageEncoder.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

namespace image_loader_test {

// A picture of one colour, written as PNG.
void WritePicture(const std::string& path, int width, int height, std::uint32_t argb)
{
    // The ASSERT macros leave only this helper when they fail; the calling test goes on.
    std::unique_ptr<Bitmap> bitmap;
    ASSERT_EQ(Bitmap::Create(width, height, PixelFormat32bppARGB, &bitmap), S_OK);
    BitmapData data{};
    ASSERT_EQ(bitmap->LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &data), S_OK);
    // Stride counts bytes and the pixels are 32 bits wide, hence the division by 4. The pixels
    // have to be unlocked before Save, so that the encoder sees what was written.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            static_cast<std::uint32_t*>(data.Scan0)[y * data.Stride / 4 + x] = argb;
    ASSERT_EQ(bitmap->UnlockBits(&data), S_OK);
    ASSERT_EQ(bitmap->Save(Utf8ToWide(path), CLSID_PngEncoder), S_OK);
}

std::uint32_t PixelAt(Bitmap& bitmap, int x, int y)
{
    BitmapData data{};
    // Locking a single pixel makes Scan0 point straight at it, so no stride is needed. The value
    // is copied out before UnlockBits, since the locked memory is valid only until then.
    const Rect one{x, y, 1, 1};
    EXPECT_EQ(bitmap.LockBits(&one, ImageLockModeRead, PixelFormat32bppARGB, &data), S_OK);
    const std::uint32_t pixel = *static_cast<std::uint32_t*>(data.Scan0);
    bitmap.UnlockBits(&data);
    return pixel;
}

// The default design size of 1600 x 1200 is larger than the test pictures, so a test that cares
// about scaling passes its own.
ImageResource Image(const std::string& path, LONG designWidth = 1600, LONG designHeight = 1200)
{
    ImageResource image;
    image.name = Utf8ToWide(path);
    image.designWidth = designWidth;
    image.designHeight = designHeight;
    return image;
}

// gtest builds a new fixture for each test, so the folder and settings start fresh there. Within
// one test the settings carry over from load to load, and a loop has to set again whatever it
// depends on.
class ImageLoaderTest : public ::testing::Test {
protected:
    test_support::TemporaryFolder folder{"image-loader"};
    ImageLoadSettings settings;
};

TEST_F(ImageLoaderTest, CellsTakeTheDesignSizeAndNeverEnlarge)
{
    WritePicture(folder.File("full.png"), 1280, 960, 0xFF102030);
    WritePicture(folder.File("narrow.png"), 2, 50, 0xFF405060);
    struct Case {
        const char* file;
        LONG designWidth, designHeight;
        LONG windowedWidth, windowedHeight;
        float aspect;
    };
    // The sizes follow from 640 / design width and 480 / design height, never above 1. For
    // narrow.png at 1600 x 1200 the height is 50 * 480 / 1200 = 20, while the width would be 0.8
    // and stays 2. At 100 x 100 the picture would grow, so it keeps 2 x 50. A design size of 0
    // gives the same result as the picture's own size.
    for (const Case& c :
         {Case{"full.png", 1280, 960, 640, 480, 1280.f / 960.f}, Case{"full.png", 0, 0, 640, 480, 1280.f / 960.f},
          Case{"narrow.png", 1600, 1200, 2, 20, 0.04f}, Case{"narrow.png", 100, 100, 2, 50, 0.04f}}) {
        ImageResource image = Image(folder.File(c.file), c.designWidth, c.designHeight);
        settings.bothVariants = true;
        settings.version = 7;
        ASSERT_EQ(ImageLoader::Load(image, settings), S_OK) << c.file;
        EXPECT_EQ(image.version, 7);
        // The ratio comes from the picture as stored, 2 / 50 = 0.04, and not from the reduced
        // cell, where 2 / 20 would give 0.1.
        EXPECT_FLOAT_EQ(image.aspectRatio, c.aspect);
        const ImageAtlasPlace& windowed = image.places[0];
        EXPECT_EQ(windowed.width, c.windowedWidth) << c.file << " " << c.designWidth;
        EXPECT_EQ(windowed.height, c.windowedHeight) << c.file << " " << c.designWidth;
        EXPECT_EQ(windowed.cellWidth, windowed.width + 2);
        ASSERT_TRUE(windowed.cell);
        EXPECT_EQ(windowed.cell->GetWidth(), windowed.cellWidth);
        // The border stays transparent, the picture starts one pixel in.
        EXPECT_EQ(PixelAt(*windowed.cell, 0, 0) >> 24, 0u);
        EXPECT_EQ(PixelAt(*windowed.cell, 1, 1) >> 24, 0xFFu);
        // Loading only prepares the cell bitmaps; page stays -1 until an atlas gives the place a
        // position.
        EXPECT_EQ(image.places[1].page, -1);
        ASSERT_TRUE(image.places[1].cell);
    }
    // A 2-pixel-wide picture keeps its width in the full-screen cell as well.
    ImageResource narrow = Image(folder.File("narrow.png"));
    settings.surfaceWidth = 1920;
    settings.surfaceHeight = 1080;
    settings.rasterWidth = 720;
    settings.rasterHeight = 480;
    settings.fullScreen = true;
    // With bothVariants off, fullScreen decides which one of the two cells is made: here only
    // places[1] gets a bitmap.
    settings.bothVariants = false;
    ASSERT_EQ(ImageLoader::Load(narrow, settings), S_OK);
    EXPECT_EQ(narrow.places[1].width, 2);
    EXPECT_FALSE(narrow.places[0].cell);
    EXPECT_TRUE(narrow.places[1].cell);
}

TEST_F(ImageLoaderTest, AMissingPictureLoadsEmptyAndANamelessImageFails)
{
    ImageResource missing = Image(folder.File("none.png"));
    // A missing picture is no error: it loads with width 0 and a cell of just the two border
    // pixels, and the ratio falls back to 1. Only an image without a name fails.
    ASSERT_EQ(ImageLoader::Load(missing, settings), S_OK);
    EXPECT_EQ(missing.places[0].width, 0);
    EXPECT_EQ(missing.places[0].cellWidth, 2);
    EXPECT_FLOAT_EQ(missing.aspectRatio, 1.0f);

    // Without a downloader a web picture is an empty one as well.
    ImageResource web;
    web.name = L"http://127.0.0.1:1/p.png";
    ASSERT_EQ(ImageLoader::Load(web, settings), S_OK);
    EXPECT_EQ(web.places[1].cellHeight, 2);

    ImageResource nameless;
    EXPECT_EQ(ImageLoader::Load(nameless, settings), E_FAIL);
}

TEST_F(ImageLoaderTest, XcardVariantsComeFromImgxcardAndResourceType101InXcardModeOnly)
{
    // The two files differ in colour alone, so one pixel tells which of them was loaded.
    WritePicture(folder.File("logo.png"), 40, 30, 0xFFFF0000);
    std::filesystem::create_directories(folder.File("ImgXcard"));
    WritePicture(folder.File("ImgXcard/logo.png"), 40, 30, 0xFF0000FF);
    // A surface smaller than the design reduces the full-screen cell of the picture.
    settings.surfaceWidth = 20;
    // Half the design size of 40 x 30, so the full-screen width becomes 40 * 20 / 40 = 20 outside
    // the Xcard mode.
    settings.surfaceHeight = 15;
    for (LONG mode : {osmOverlay, osmVMR9, osmXcard}) {
        ImageResource image = Image(folder.File("logo.png"), 40, 30);
        settings.displayMode = mode;
        settings.bothVariants = true;
        ASSERT_EQ(ImageLoader::Load(image, settings), S_OK);
        const std::uint32_t expected = mode == osmXcard ? 0xFF0000FFu : 0xFFFF0000u;
        EXPECT_EQ(PixelAt(*image.places[0].cell, 5, 5), expected) << mode;
        // The Xcard variant's full-screen cell keeps the picture's own size.
        EXPECT_EQ(image.places[1].width, mode == osmXcard ? 40 : 20) << mode;
    }

    std::vector<LONG> typesAsked;
    // Records each type asked for and always fails, so that every fallback is tried. Load still
    // returns S_OK, as for a missing file.
    settings.openResource = [&](const std::wstring& folderName, const std::wstring& name, LONG type, IStream**) {
        EXPECT_EQ(folderName, L"/skin");
        EXPECT_EQ(name, L"logo.png");
        typesAsked.push_back(type);
        return E_FAIL;
    };
    for (LONG mode : {osmVMR9, osmXcard}) {
        ImageResource resource;
        resource.name = L"lmrres:logo.png:/skin";
        settings.displayMode = mode;
        ASSERT_EQ(ImageLoader::Load(resource, settings), S_OK);
    }
    // The list runs over both modes: osmVMR9 asks for 100 only, osmXcard for 101 first and then
    // for 100.
    EXPECT_EQ(typesAsked, (std::vector<LONG>{100, 101, 100}));
}

} // namespace image_loader_test
