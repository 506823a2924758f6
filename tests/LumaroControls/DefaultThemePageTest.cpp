// The "default" theme as the program folder of the build holds it ("themes/default/"),
// on an engine with the build's control plug-in: its main page draws the title and the
// six menu buttons in the theme's fonts, so that the first page the program shows is
// not black.
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/page_harness/PageHarness.h"

#include <gtest/gtest.h>

namespace default_theme_page_test {

using namespace d3d_test;

// The page's own layout size, so that raster pixels are skin pixels.
constexpr LONG kWidth = 640;
constexpr LONG kHeight = 480;

// Where each control of the main page draws: the title in the header, then the buttons
// of the menu group below it.
struct ControlBox {
    const char* id;
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
constexpr ControlBox kBoxes[] = {{"title", 0, 0, 640, 60},         {"music", 170, 80, 470, 120},
                                 {"pictures", 170, 130, 470, 170}, {"videos", 170, 180, 470, 220},
                                 {"discs", 170, 230, 470, 270},    {"network", 170, 280, 470, 320},
                                 {"settings", 170, 330, 470, 370}};

// Pixels of the box whose green is bright: text, not the black behind it.
int LitPixels(const std::vector<std::uint32_t>& pixels, const ControlBox& box)
{
    int lit = 0;
    for (LONG y = box.top; y < box.bottom; ++y)
        for (LONG x = box.left; x < box.right; ++x)
            lit += Channel(pixels[static_cast<std::size_t>(y * kWidth + x)], 8) > 0x80;
    return lit;
}

TEST(DefaultThemePageTest, TheMainPageDrawsItsTitleAndEveryMenuButton)
{
    EXPECT_EQ(RunChild([] {
                  setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1);
                  page_harness::PageHarness harness(kWidth, kHeight);
                  if (!harness.Device())
                      return Failed(10, "device");
                  const HRESULT started = harness.StartInstalledSkin(osmVMR9);
                  if (started != S_OK)
                      return Failed(11, "start");
                  harness.Run([&] {
                      harness.Engine().SetLanguage(L"English");
                      harness.Engine().ShowOSD(VARIANT_TRUE);
                  });
                  harness.Tick(66);
                  const std::vector<std::uint32_t> pixels = harness.Render();
                  if (pixels.size() != static_cast<std::size_t>(kWidth * kHeight))
                      return Failed(12, "render");
                  for (const ControlBox& box : kBoxes)
                      if (LitPixels(pixels, box) == 0)
                          return Failed(13, box.id);
                  return 0;
              }),
              0);
}

} // namespace default_theme_page_test
