// Filling the atlas from the engine's images: versions from the load counter, cells
// packed and copied into their page surfaces, empty pictures left out, and the steps
// starting where the last ones ended.
#include "Lumaro/ui/resources/ImageAtlasBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gfx/ImageEncoder.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

namespace image_atlas_builder_test {

void WriteSolid(const std::string& path, int width, int height, std::uint32_t argb)
{
    std::unique_ptr<Bitmap> bitmap;
    ASSERT_EQ(Bitmap::Create(width, height, PixelFormat32bppARGB, &bitmap), S_OK);
    BitmapData data{};
    ASSERT_EQ(bitmap->LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &data), S_OK);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            static_cast<std::uint32_t*>(data.Scan0)[y * data.Stride / 4 + x] = argb;
    ASSERT_EQ(bitmap->UnlockBits(&data), S_OK);
    ASSERT_EQ(bitmap->Save(Utf8ToWide(path), CLSID_PngEncoder), S_OK);
}

std::uint32_t PagePixel(DibSurface& page, int x, int y)
{
    return page.Bits[y * page.Width + x];
}

TEST(ImageAtlasBuilderTest, ImagesAreLoadedPackedAndCopiedIntoTheirPages)
{
    test_support::TemporaryFolder folder("atlas-builder");
    WriteSolid(folder.File("red.png"), 40, 20, 0xFFFF0000);
    WriteSolid(folder.File("blue.png"), 10, 60, 0xFF0000FF);
    std::vector<std::unique_ptr<ImageResource>> owned;
    std::vector<ImageResource*> images;
    for (const char* name : {"red.png", "missing.png", "blue.png"}) {
        owned.push_back(std::make_unique<ImageResource>());
        owned.back()->name = Utf8ToWide(folder.File(name));
        owned.back()->designWidth = 640;
        owned.back()->designHeight = 480;
        images.push_back(owned.back().get());
    }

    ImageAtlasBuilder builder;
    builder.Atlas().SetPageSize(128, 128);
    std::int64_t loadCounter = 1;
    ASSERT_EQ(builder.PackImages(images, 2, {}, loadCounter), S_OK);
    EXPECT_EQ(loadCounter, 3);
    EXPECT_EQ(images[0]->version, 1);
    EXPECT_EQ(images[0]->places[0].page, 0);
    // An empty picture (a cell of 2 x 2) is never packed.
    EXPECT_EQ(images[1]->places[0].page, -1);
    EXPECT_EQ(builder.PackedCount(), 2u);

    // The next step loads and packs only what was added: the taller picture does not
    // fit beside the first one and goes below it.
    ASSERT_EQ(builder.PackImages(images, 3, {}, loadCounter), S_OK);
    EXPECT_EQ(images[2]->version, 3);
    const ImageAtlasPlace& blue = images[2]->places[0];
    EXPECT_EQ(blue.page, 0);
    EXPECT_EQ(blue.cellX, 0);
    EXPECT_EQ(blue.cellY, 22);

    std::vector<AtlasPageArea> changed;
    ASSERT_EQ(builder.FillPages(images, &changed), S_OK);
    // Page 0 was written where its two cells are.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].page, 0);
    const ImageAtlasPlace& red = images[0]->places[0];
    EXPECT_EQ(changed[0].area.left, 0);
    EXPECT_EQ(changed[0].area.top, 0);
    EXPECT_EQ(changed[0].area.right, std::max(red.cellX + red.cellWidth, blue.cellX + blue.cellWidth));
    EXPECT_EQ(changed[0].area.bottom, blue.cellY + blue.cellHeight);
    ASSERT_EQ(builder.PageCount(), 1u);
    DibSurface& page = *builder.Page(0);
    EXPECT_EQ(PagePixel(page, 0, 0) >> 24, 0u);
    EXPECT_EQ(PagePixel(page, 1, 1), 0xFFFF0000u);
    EXPECT_EQ(PagePixel(page, 40, 20), 0xFFFF0000u);
    EXPECT_EQ(PagePixel(page, 41, 21) >> 24, 0u);
    EXPECT_EQ(PagePixel(page, 1, 23), 0xFF0000FFu);
    EXPECT_EQ(PagePixel(page, 10, 82), 0xFF0000FFu);
    EXPECT_FALSE(images[0]->places[0].cell);
    EXPECT_EQ(builder.ProcessedCount(), 3u);

    builder.Reset();
    EXPECT_EQ(builder.PageCount(), 0u);
    EXPECT_EQ(builder.Atlas().PageCount(), 0);
    EXPECT_EQ(builder.LoadedCount(), 0u);
}

} // namespace image_atlas_builder_test
