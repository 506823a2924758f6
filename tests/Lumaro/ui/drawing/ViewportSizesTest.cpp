// The drawing spaces of a viewport: the TV raster of full-screen display with its
// "TVRes", the window's raster, and which changes rebuild the atlas.
#include "Lumaro/ui/drawing/ViewportSizes.h"

#include <gtest/gtest.h>

#include "common/Settings.h"
#include "platform/registry/RegistryKey.h"

namespace viewport_sizes_test {

void SetTvRes(const DWORD* lines)
{
    RegistryKey key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Settings::ProductKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, key.Put(), nullptr),
              ERROR_SUCCESS);
    if (lines)
        ASSERT_EQ(RegSetValueExW(key.Get(), L"Profile1TVRes", 0, REG_DWORD, reinterpret_cast<const BYTE*>(lines),
                                 sizeof(DWORD)),
                  ERROR_SUCCESS);
    else
        RegDeleteValueW(key.Get(), L"Profile1TVRes");
}

TEST(ViewportSizesTest, FullScreenRastersAtTheTvLines)
{
    SetTvRes(nullptr);
    EXPECT_EQ(ReadTvLines(), 480u);
    const DWORD pal = 576;
    SetTvRes(&pal);
    EXPECT_EQ(ReadTvLines(), 576u);
    SetTvRes(nullptr);

    // 16:9 content on a 16:9 screen: 480 lines, 480 x 1280 / 720 wide.
    const ViewportSizes tv = ComputeViewportSizes(true, 16.0f / 9.0f, 1280, 720, 1280, 720, 1920, 1080, 480);
    EXPECT_EQ(tv.rasterHeight, 480);
    EXPECT_EQ(tv.rasterWidth, 853);
    EXPECT_EQ(tv.surfaceWidth, 1920);
    EXPECT_EQ(tv.outputWidth, 1280);
    // 4:3 content on it: the raster narrows by the aspect factor.
    const ViewportSizes narrow = ComputeViewportSizes(true, 4.0f / 3.0f, 1280, 720, 1280, 720, 1920, 1080, 576);
    EXPECT_NEAR(narrow.horizontalAspectFactor, 0.75f, 1e-6);
    EXPECT_EQ(narrow.rasterHeight, 576);
    EXPECT_NEAR(narrow.rasterWidth, 768, 1);

    const ViewportSizes window = ComputeViewportSizes(false, 16.0f / 9.0f, 800, 600, 800, 600, 1920, 1080, 576);
    EXPECT_EQ(window.rasterWidth, 800);
    EXPECT_EQ(window.rasterHeight, 600);
    EXPECT_EQ(window.surfaceWidth, 640);
    EXPECT_FLOAT_EQ(window.horizontalAspectFactor, 1.0f);
}

TEST(ViewportSizesTest, OnlyRasterOrSurfaceChangesRebuildTheAtlas)
{
    const LONG none[4] = {};
    const ViewportSizes tv = ComputeViewportSizes(true, 16.0f / 9.0f, 1280, 720, 1280, 720, 1920, 1080, 480);
    // The output alone changing keeps the atlas but lays out anew.
    const ViewportSizes larger = ComputeViewportSizes(true, 16.0f / 9.0f, 1280, 720, 1920, 1080, 1920, 1080, 480);
    ViewportChange change = CompareViewports(tv, larger, true, true, none);
    EXPECT_FALSE(change.rebuildAtlas);
    EXPECT_TRUE(change.layoutChanged);
    EXPECT_FALSE(CompareViewports(tv, tv, true, true, none).layoutChanged);

    // Another line count rebuilds, unless the surfaces were built for exactly it.
    const ViewportSizes pal = ComputeViewportSizes(true, 16.0f / 9.0f, 1280, 720, 1280, 720, 1920, 1080, 576);
    EXPECT_TRUE(CompareViewports(tv, pal, true, true, none).rebuildAtlas);
    const LONG last[4] = {1920, 1080, pal.rasterWidth, 576};
    EXPECT_FALSE(CompareViewports(tv, pal, true, true, last).rebuildAtlas);

    // Leaving full-screen display changes the surface: rebuilt until surfaces are valid.
    const ViewportSizes window = ComputeViewportSizes(false, 16.0f / 9.0f, 800, 600, 800, 600, 1920, 1080, 480);
    EXPECT_TRUE(CompareViewports(tv, window, false, false, none).rebuildAtlas);
    EXPECT_FALSE(CompareViewports(tv, window, false, true, none).rebuildAtlas);
}

} // namespace viewport_sizes_test
