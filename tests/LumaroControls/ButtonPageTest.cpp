// A button on a page of its own skin, through the page harness in each display method:
// the theme's nine-slice image definition and font reach the button while the page
// loads, and the frame draws its frame picture and its label.
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/skin/ControlSite.h"
#include "LumaroControls/ControlsTestHelpers.h"
#include "LumaroControls/PageTestHelpers.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "support/ChildProcess.h"
#include "support/page_harness/PageHarness.h"

#include <gtest/gtest.h>

#include <ostream>

namespace button_page_test {

using namespace d3d_test;

constexpr wchar_t kButtonNamespace[] = L"urn:lumaro-test:button";
// Matches the root group's size in the page, so page positions are also pixel positions in the
// rendered picture.
constexpr LONG kWidth = 64;
constexpr LONG kHeight = 48;
// Each of the three slice colours has two channels at zero, so none of them can pass for the
// label's white, which needs all three channels high.
constexpr std::uint32_t kCorner = 0xFFFF0000;
constexpr std::uint32_t kEdge = 0xFF00FF00;
constexpr std::uint32_t kCentre = 0xFF0000FF;

// The frame sliced 4 pixels in from every side, at the raster's own size, and a white
// label font.
const char kButtonStyle[] =
    "<style><fonts><font name='label' style='DejaVu Sans,,700,,,9,#FFFFFFFF,#FF000000' align='center' "
    "valign='center'/></fonts>"
    "<imagedefs><imagedef name='frame' image='frame.png' design-size='64,48' left='4' hcenter='4' right='4' "
    "top='4' vcenter='4' bottom='4'/></imagedefs></style>\n";
// One 40 x 20 button in the middle of the page.
const char kButtonPage[] =
    "<page xmlns:b='urn:lumaro-test:button'><controls><b:button id='ok' pos='12,14' size='40,20' "
    "image-nosel='frame' image-focus='frame' font-nosel='label' font-focus='label'>OK</b:button></controls>"
    "<layout><group id='root' root='yes' size='64,48'><controlgroup id='column' size='64,48'>"
    "<control id='ok'/></controlgroup></group></layout></page>\n";

// The reference of each display method: the Direct3D device filters the stretched slices
// linearly, the software methods stretch by nearest pixels.
struct ButtonCase {
    LONG mode;
    const char* reference;
};

// GoogleTest finds this by argument lookup and prints the reference name for a failing case
// instead of the struct's raw bytes.
void PrintTo(const ButtonCase& row, std::ostream* out)
{
    *out << row.reference;
}

class ButtonPageTest : public ::testing::TestWithParam<ButtonCase> {};

// Runs the whole scenario in a child process and compares its result with 0. The checks carry the
// numbers 10 to 18 in the order they are made and the first that fails ends the run, so the number
// tells how far the page got.
TEST_P(ButtonPageTest, TheButtonDrawsItsNineSliceFrameAndItsLabel)
{
    const ButtonCase row = GetParam();
    EXPECT_EQ(RunChild([row] {
                  // Set before the harness exists, since fontconfig reads the variable when it
                  // loads its configuration; in the child, it leaves the parent's environment
                  // alone.
                  setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1);
                  page_harness::PageHarness harness(kWidth, kHeight);
                  harness.WriteSkinFile("themes/default/classes.style", kButtonStyle);
                  harness.WriteSkinFile("themes/default/images/frame.png",
                                        controls_test::FramePng(4, kCorner, kEdge, kCentre));
                  harness.WriteSkinFile("themes/default/status.page", page_harness::kRootOnlyPage);
                  harness.WriteSkinFile("themes/default/main.page", kButtonPage);
                  // Only this display method needs a device; the software ones go on without
                  // asking for it.
                  if (row.mode == osmVMR9 && !harness.Device())
                      return Failed(10, "device");
                  ComPtr<IControlElement> button;
                  const HRESULT started =
                      harness.Start(row.mode, L"default", [&](OsdEngine& engine, OsdEngineStartValues&) {
                          engine.Hooks().createControl = [&](const std::wstring&, const std::wstring& nameSpace,
                                                             Page& page, PageObjectEntry& entry) -> HRESULT {
                              // The comparison is with the namespace URI, not the prefix, so the
                              // page may call it something other than "b" as long as the URI stays
                              // the same.
                              if (nameSpace != kButtonNamespace)
                                  return E_FAIL;
                              button = controls_test::CreateControl(L"button");
                              if (!button)
                                  return E_FAIL;
                              button->SetSite(MakeComObject<ControlSite>(&engine, &page).Get());
                              entry.object = button.Get();
                              return S_OK;
                          };
                          // Detach hands the new site's reference to the caller through the out
                          // parameter. With Get, the temporary would drop that reference at the
                          // end of the statement.
                          engine.Hooks().createControlSite = [&engine](Page& page, IControlSite** site) {
                              *site = MakeComObject<ControlSite>(&engine, &page).Detach();
                              return S_OK;
                          };
                      });
                  // Start can succeed without the hook ever making a button, so the pointer is
                  // checked too.
                  if (FAILED(started) || !button)
                      return Failed(11, "start");
                  harness.Run([&harness] { harness.Engine().ShowOSD(VARIANT_TRUE); });
                  harness.Tick(66);
                  const std::vector<std::uint32_t> pixels = harness.Render();
                  // The lookup below indexes without a bounds check, so the picture must hold
                  // exactly 64 * 48 = 3072 pixels. Rows follow each other: (12,14) is element 14 *
                  // 64 + 12 = 908.
                  if (pixels.size() != static_cast<std::size_t>(kWidth * kHeight))
                      return Failed(12, "render");
                  const auto at = [&pixels](LONG x, LONG y) { return pixels[y * kWidth + x]; };
                  // Corners keep their 4 pixels, the edges and the centre stretch (the
                  // magnified picture blends over a few pixels at each slice line).
                  if (!Near(at(12, 14), kCorner, 8) || !Near(at(15, 17), kCorner, 8) || !Near(at(48, 30), kCorner, 8)
                      || !Near(at(51, 33), kCorner, 8) || Near(at(16, 14), kCorner, 8))
                      return Failed(13, "corners");
                  // Sampled away from the slice lines, where linear filtering mixes colours: the
                  // top edge starts at x 16 and is read at 20, the bottom one ends at 47 and is
                  // read at 43.
                  if (!Near(at(20, 14), kEdge, 8) || !Near(at(43, 33), kEdge, 8) || !Near(at(12, 22), kEdge, 8)
                      || !Near(at(51, 22), kEdge, 8))
                      return Failed(14, "edges");
                  // Read near the left and right ends, because the centred label may cover the
                  // middle.
                  if (!Near(at(20, 19), kCentre, 8) || !Near(at(43, 20), kCentre, 8))
                      return Failed(15, "centre");
                  // The label's white ink lies inside the button's centre.
                  int ink = 0;
                  for (LONG y = 0; y < kHeight; ++y) {
                      for (LONG x = 0; x < kWidth; ++x) {
                          const std::uint32_t pixel = at(x, y);
                          const bool white =
                              (pixel & 0xFF) > 0xC0 && ((pixel >> 8) & 0xFF) > 0xC0 && ((pixel >> 16) & 0xFF) > 0xC0;
                          // Taking 4 pixels off each side of the button leaves x 16 to 47 and y 18
                          // to 29. The scan covers the whole picture, so white outside the button
                          // fails as well.
                          if (white && (x < 16 || x >= 48 || y < 18 || y >= 30))
                              return Failed(16, "ink outside the label's box");
                          ink += white ? 1 : 0;
                      }
                  }
                  // A label that was never drawn leaves the count at 0; the low floor leaves the
                  // exact glyph shapes to the reference picture.
                  if (ink < 10)
                      return Failed(17, "label");
                  // Compared last, so that a misplaced slice or label is reported by its own check
                  // first.
                  if (!page_harness::ChildMatchesReference(pixels, kWidth, kHeight, row.reference, 8))
                      return Failed(18, "reference");
                  // Gives up the test's own reference through Run while the harness still stands,
                  // instead of leaving it to the end of the scope.
                  harness.Run([&] { button.Reset(); });
                  return 0;
              }),
              0);
}

// Both software methods share one reference, so they must draw the same picture within the
// tolerance.
INSTANTIATE_TEST_SUITE_P(DisplayMethods, ButtonPageTest,
                         ::testing::Values(ButtonCase{osmVMR9, "button-nine-slice"},
                                           ButtonCase{osmOverlay, "button-nine-slice-software"},
                                           ButtonCase{osmXcard, "button-nine-slice-software"}));

} // namespace button_page_test
