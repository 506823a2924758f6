// Pictures on a page, through the page harness in each display method: each image
// control has the engine's picture objects load its picture (a file the test writes),
// and one whose picture cannot be read shows its fallback; web pictures of controls and
// of the skin's image definitions come from a local server, and a page loaded later draws
// the pictures only it names.
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/skin/ControlSite.h"
#include "LumaroControls/ControlsTestHelpers.h"
#include "LumaroControls/PageTestHelpers.h"
#include "platform/com/Bstr.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/TestHttpServer.h"
#include "support/page_harness/PageHarness.h"

#include <gtest/gtest.h>

#include <tuple>

namespace image_page_test {

using namespace d3d_test;

constexpr wchar_t kImageNamespace[] = L"urn:lumaro-test:image";
constexpr LONG kWidth = 96;
constexpr LONG kHeight = 40;
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlue = 0xFF0000FF;
constexpr std::uint32_t kGreen = 0xFF00FF00;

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
// An image whose picture is a web picture.
std::string WebPicturePage(const std::string& pictureUrl)
{
    return "<page xmlns:i='urn:lumaro-test:image'><controls><i:image id='web' pos='8,8' size='24,24'>" + pictureUrl
        + "</i:image></controls><layout><group id='root' root='yes' size='96,40'><controlgroup id='row' "
          "size='96,40'><control id='web'/></controlgroup></group></layout></page>\n";
}
// A page of the server whose image has a background picture of the page's own skin,
// which lies in "images/" beside it on the server.
const char kRemotePage[] =
    "<page xmlns:i='urn:lumaro-test:image'><controls><i:image id='back' pos='40,8' size='24,24' "
    "image-back='blue.png'/></controls><layout><group id='root' root='yes' size='96,40'><controlgroup id='row' "
    "size='96,40'><control id='back'/></controlgroup></group></layout></page>\n";

// The engine's image controls made by the page, with sites.
void MakeImageControls(OsdEngine& engine, std::vector<ComPtr<IControlElement>>& images)
{
    engine.Hooks().createControl = [&engine, &images](const std::wstring&, const std::wstring& nameSpace, Page& page,
                                                      PageObjectEntry& entry) -> HRESULT {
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
                  harness.WriteSkinFile("themes/default/status.page", page_harness::kRootOnlyPage);
                  harness.WriteSkinFile("themes/default/main.page", ImagePage(harness.ProgramFolder() + "/pictures"));
                  if (mode == osmVMR9 && !harness.Device())
                      return Failed(10, "device");
                  std::vector<ComPtr<IControlElement>> images;
                  const HRESULT started =
                      harness.Start(mode, L"default", [&](OsdEngine& engine, OsdEngineStartValues&) {
                          MakeImageControls(engine, images);
                      });
                  if (FAILED(started) || images.size() != 2)
                      return Failed(11, "start");
                  harness.Run([&harness] { harness.Engine().ShowOSD(VARIANT_TRUE); });
                  // A picture read by the engine's worker may come a few frames later.
                  const std::vector<std::uint32_t> pixels =
                      controls_test::RenderUntil(harness, [](const std::vector<std::uint32_t>& frame) {
                          return Near(frame[20 * kWidth + 24], kRed, 2) && Near(frame[20 * kWidth + 72], kBlue, 2);
                      });
                  if (pixels.empty())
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

TEST_P(ImagePageTest, AControlsWebPictureIsDrawnWhenItArrivesAndARemotePageDrawsItsOwnPicturesFetchedAsItLoads)
{
    const LONG mode = GetParam();
    EXPECT_EQ(RunChild([mode] {
                  test_support::TestHttpServer server;
                  for (const auto& [path, body, type] :
                       {std::tuple{"/green.png", controls_test::SolidPng(8, 8, kGreen), "image/png"},
                        std::tuple{"/images/blue.png", controls_test::SolidPng(8, 8, kBlue), "image/png"},
                        std::tuple{"/remote.page", std::string(kRemotePage), "text/xml"}}) {
                      test_support::HttpReply reply = test_support::HttpReply::Ok(body, type);
                      reply.pathPrefix = path;
                      reply.repeat = true;
                      server.Add(std::move(reply));
                  }
                  page_harness::PageHarness harness(kWidth, kHeight);
                  if (server.Port() == 0 || !controls_test::TrustLocalServer())
                      return Failed(10, "server");
                  harness.WriteSkinFile("themes/default/classes.style", "<style/>\n");
                  harness.WriteSkinFile("themes/default/status.page", page_harness::kRootOnlyPage);
                  harness.WriteSkinFile("themes/default/main.page", WebPicturePage(server.Url("/green.png")));
                  if (mode == osmVMR9 && !harness.Device())
                      return Failed(11, "device");
                  std::vector<ComPtr<IControlElement>> images;
                  if (FAILED(harness.Start(mode, L"default", [&](OsdEngine& engine, OsdEngineStartValues&) {
                          MakeImageControls(engine, images);
                      })))
                      return Failed(12, "start");
                  harness.Run([&harness] { harness.Engine().ShowOSD(VARIANT_TRUE); });
                  // The control's picture comes from a thumbnail job, a few frames later.
                  std::vector<std::uint32_t> pixels =
                      controls_test::RenderUntil(harness, [](const std::vector<std::uint32_t>& frame) {
                          return Near(frame[20 * kWidth + 20], kGreen, 2);
                      });
                  if (pixels.size() != static_cast<std::size_t>(kWidth * kHeight))
                      return Failed(13, "render");
                  if (!Near(pixels[20 * kWidth + 20], kGreen, 2) || !controls_test::Requested(server, "/green.png"))
                      return Failed(14, "control's web picture");
                  // The remote page's own picture is fetched while the page loads (through the
                  // page's downloader), before any frame packs it.
                  HRESULT navigated = E_FAIL;
                  harness.Run([&] {
                      navigated =
                          harness.Engine().Pages().Navigate(Bstr(Utf8ToWide(server.Url("/remote.page"))).Get(), Variant(),
                                                    Variant(), Variant(), VARIANT_FALSE, VARIANT_FALSE);
                  });
                  if (FAILED(navigated) || !controls_test::Requested(server, "/images/blue.png"))
                      return Failed(15, "remote page");
                  // A picture that only a page loaded later names is placed and drawn in every
                  // display method, not only where each render sets a device up.
                  pixels = controls_test::RenderUntil(harness, [](const std::vector<std::uint32_t>& frame) {
                      return Near(frame[20 * kWidth + 52], kBlue, 2);
                  });
                  if (pixels.size() != static_cast<std::size_t>(kWidth * kHeight)
                      || !Near(pixels[20 * kWidth + 52], kBlue, 2))
                      return Failed(16, "the remote page's own picture drawn");
                  harness.Run([&] { images.clear(); });
                  return 0;
              }),
              0);
}

INSTANTIATE_TEST_SUITE_P(DisplayMethods, ImagePageTest, ::testing::Values(osmVMR9, osmOverlay, osmXcard));

} // namespace image_page_test
