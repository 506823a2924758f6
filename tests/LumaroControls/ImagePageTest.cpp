// Pictures on a page, through the page harness in each display method: each image
// control has the engine's picture objects load its picture (a file the test writes),
// and one whose picture cannot be read shows its fallback.
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/skin/ControlSite.h"
#include "LumaroControls/ControlsTestHelpers.h"
#include "LumaroControls/PageTestHelpers.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "support/ChildProcess.h"
#include "support/page_harness/PageHarness.h"

#include <gtest/gtest.h>

namespace image_page_test {

using namespace d3d_test;

constexpr wchar_t kImageNamespace[] = L"urn:lumaro-test:image";
constexpr LONG kWidth = 96;
constexpr LONG kHeight = 40;
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlue = 0xFF0000FF;

// Two 32 x 24 images: the red picture, and a picture that is not there with the blue
// one as its fallback; the pictures lie in folder.
std::string ImagePage(const std::string& folder)
{
    return "<page xmlns:i='urn:lumaro-test:image'><controls>"
           "<i:image id='shown' pos='8,8' size='32,24'>"
        + folder + "/red.png</i:image><i:image id='fallback' pos='56,8' size='32,24'>"
        + "/nonexistent-lumaro-test/missing.jpg|" + folder
        + "/blue.png</i:image></controls><layout><group id='root' root='yes' size='96,40'>"
          "<controlgroup id='row' size='96,40'><control id='shown'/><control id='fallback'/></controlgroup>"
          "</group></layout></page>\n";
}

class ImagePageTest : public ::testing::TestWithParam<LONG> {};

TEST_P(ImagePageTest, AnImageShowsItsPictureOrItsFallbackThroughTheEnginesPictureObjects)
{
    const LONG mode = GetParam();
    EXPECT_EQ(RunChild([mode] {
                  page_harness::PageHarness harness(kWidth, kHeight);
                  harness.WriteSkinFile("themes/default/classes.style", "<style/>\n");
                  harness.WriteSkinFile("pictures/red.png", controls_test::SolidPng(8, 8, kRed));
                  harness.WriteSkinFile("pictures/blue.png", controls_test::SolidPng(8, 8, kBlue));
                  harness.WriteSkinFile("themes/default/status.page", controls_test::kRootOnlyPage);
                  harness.WriteSkinFile("themes/default/main.page", ImagePage(harness.ProgramFolder() + "/pictures"));
                  if (mode == osmVMR9 && !harness.Device())
                      return Failed(10, "device");
                  std::vector<ComPtr<IControlElement>> images;
                  const HRESULT started =
                      harness.Start(mode, L"default", [&](OsdEngine& engine, OsdEngineStartValues&) {
                          engine.Hooks().createControl = [&](const std::wstring&, const std::wstring& nameSpace,
                                                             Page& page, PageObjectEntry& entry) -> HRESULT {
                              if (nameSpace != kImageNamespace)
                                  return E_FAIL;
                              ComPtr<IControlElement> image = controls_test::CreateControl(L"image");
                              if (!image)
                                  return E_FAIL;
                              image->SetSite(MakeComObject<ControlSite>(&engine, &page).Get());
                              entry.object = image.Get();
                              images.push_back(std::move(image));
                              return S_OK;
                          };
                          engine.Hooks().createControlSite = [&engine](Page& page, IControlSite** site) {
                              *site = MakeComObject<ControlSite>(&engine, &page).Detach();
                              return S_OK;
                          };
                      });
                  if (FAILED(started) || images.size() != 2)
                      return Failed(11, "start");
                  harness.Run([&harness] { harness.Engine().ShowOSD(VARIANT_TRUE); });
                  harness.Tick(66);
                  const std::vector<std::uint32_t> pixels = harness.Render();
                  if (pixels.size() != static_cast<std::size_t>(kWidth * kHeight))
                      return Failed(12, "render");
                  const auto at = [&pixels](LONG x, LONG y) { return pixels[y * kWidth + x]; };
                  // The square pictures keep their aspect: 24 x 24 in the middle of each box.
                  if (!Near(at(24, 20), kRed, 2) || !Near(at(14, 10), kRed, 2))
                      return Failed(13, "picture");
                  if (!Near(at(72, 20), kBlue, 2) || !Near(at(62, 10), kBlue, 2))
                      return Failed(14, "fallback");
                  if (Near(at(9, 20), kRed, 2) || Near(at(57, 20), kBlue, 2))
                      return Failed(15, "aspect");
                  harness.Run([&] { images.clear(); });
                  return 0;
              }),
              0);
}

INSTANTIATE_TEST_SUITE_P(DisplayMethods, ImagePageTest, ::testing::Values(osmVMR9, osmOverlay, osmXcard));

} // namespace image_page_test
