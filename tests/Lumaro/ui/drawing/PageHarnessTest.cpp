// A page of a skin loaded, driven and rendered through the page harness in each display
// method: two focus moves, or the page's script setting the focus, take the highlight
// from the first of three controls to the third, and the composed picture matches its
// reference; a navigation shows the next page.
#include "support/page_harness/PageHarness.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/drawing/PassThroughEffectStack.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/skin/ControlSite.h"
#include "common/LumaroUIExtTypeLibrary.h"
#include "idl/EffectStack.h"
#include "idl/Vmsg.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComObject.h"
#include "platform/com/Variant.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/script/ScriptEngine.h"
#include "support/ChildProcess.h"
#include "uibase/ControlElementObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace page_harness_test {

using namespace d3d_test;

constexpr wchar_t kSwatchNamespace[] = L"urn:lumaro-test:swatch";
constexpr LONG kWidth = 64;
constexpr LONG kHeight = 48;
constexpr std::uint32_t kFocused = 0xFF00FF00;
constexpr std::uint32_t kUnfocused = 0xFF808080;

using page_harness::Swatch;

// A focusable control that fills its rectangle with one swatch while focused and with
// another while not.
class SwatchControl final : public ControlInputObject<ILumaroControl, LumaroControlDispatch> {
public:
    SwatchControl(OsdEngine& engine, Swatch& focused, Swatch& unfocused)
            : ControlInputObject(nullptr, 0),
              engine_(engine),
              focused_(focused),
              unfocused_(unfocused)
    {}

    HRESULT GetTypeName(BSTR* typeName) override
    {
        *typeName = SysAllocString(L"swatch");
        return S_OK;
    }
    HRESULT Draw() override
    {
        if (reenter)
            nestedFrame = engine_.Frame().RenderGdiFrame(true, false, nullptr);
        return page_harness::DrawSwatchInSite(engine_, site_.Get(), stack_.Get(), active_ ? focused_ : unfocused_);
    }
    HRESULT Activate(LONG, LONG, LONG) override
    {
        active_ = true;
        return S_OK;
    }
    HRESULT GetCenter(LONG* x, LONG* y) override
    {
        LONG left = 0, top = 0, width = 0, height = 0;
        site_->GetX(&left);
        site_->GetY(&top);
        site_->GetWidth(&width);
        site_->GetHeight(&height);
        *x = left + width / 2;
        *y = top + height / 2;
        return S_OK;
    }
    HRESULT Deactivate() override
    {
        active_ = false;
        return S_OK;
    }
    HRESULT Move(MoveDir) override { return S_FALSE; }
    HRESULT OnCommand(LONG) override { return S_FALSE; }
    HRESULT OnKey(LONG) override { return S_FALSE; }
    HRESULT Select(LONG, LONG, LONG) override { return S_OK; }
    HRESULT PointerMoveOverlay(LONG, LONG) override { return S_FALSE; }
    HRESULT PointerMove(LONG, LONG) override { return S_FALSE; }
    HRESULT PointerDown(LONG, LONG) override { return S_FALSE; }
    HRESULT PointerUp(LONG, LONG) override { return S_FALSE; }
    HRESULT OnInput(LONG) override { return S_FALSE; }
    HRESULT DragOver(LONG, LONG, DWORD*, IControlInput**) override { return S_FALSE; }
    HRESULT Drop(DWORD*, IControlInput**) override { return S_FALSE; }

    // Set, the next draw asks for a software frame of its own meanwhile and keeps its
    // answer.
    bool reenter = false;
    LONG nestedFrame = -1;

private:
    OsdEngine& engine_;
    Swatch& focused_;
    Swatch& unfocused_;
    ComPtr<PassThroughEffectStack> stack_ = MakeComObject<PassThroughEffectStack>();
    bool active_ = false;
};

// Three swatches in a column on the left, with the page's script when given.
std::string ColumnPage(const std::string& behavior = {})
{
    return "<page xmlns:s='urn:lumaro-test:swatch'><controls><s:swatch id='a' pos='8,4' size='16,8'/>"
           "<s:swatch id='b' pos='8,16' size='16,8'/><s:swatch id='c' pos='8,28' size='16,8'/></controls>"
           "<layout><group id='root' root='yes' size='64,48'><controlgroup id='column' size='64,48'>"
           "<control id='a'/><control id='b'/><control id='c'/></controlgroup></group></layout>"
        + behavior + "</page>\n";
}

// The column whose script, given the pause command (which has no default action), sets
// the focus on the third control.
std::string ScriptedColumnPage()
{
    return ColumnPage("<behavior scriptlang='javascript'>function Column(){}\n"
                      "Column.prototype = new baseClass();\n"
                      "Column.prototype.OnMessage = function(v){\n"
                      "  if (v != "
                      + std::to_string(vmsgPause)
                      + ") return false;\n"
                        "  page.SetFocus('c');\n"
                        "  return true; };\n"
                        "baseClass = Column;</behavior>");
}

// Starts the harness's engine in the display method on a skin whose main page is the
// column, with the swatches the controls draw; the controls made are kept.
HRESULT StartColumnPage(page_harness::PageHarness& harness, LONG mode, Swatch& focused, Swatch& unfocused,
                        std::vector<ComPtr<SwatchControl>>& controls, const std::string& page = ColumnPage())
{
    harness.WriteSkinFile("themes/default/classes.style", "<style/>\n");
    harness.WriteSkinFile("themes/default/status.page", page_harness::kRootOnlyPage);
    harness.WriteSkinFile("themes/default/main.page", page);
    IDirect3DDevice9* device = mode == osmVMR9 ? harness.Device() : nullptr;
    if (mode == osmVMR9 && !device)
        return E_FAIL;
    bool made = false;
    harness.Run([&] {
        made = SUCCEEDED(page_harness::MakeSwatch(device, kFocused, focused))
            && SUCCEEDED(page_harness::MakeSwatch(device, kUnfocused, unfocused));
    });
    if (!made)
        return E_FAIL;
    const HRESULT started = harness.Start(mode, L"default", [&](OsdEngine& engine, auto&) {
        engine.Hooks().createControl = [&](const std::wstring&, const std::wstring& nameSpace, Page& page,
                                           PageObjectEntry& entry) -> HRESULT {
            if (nameSpace != kSwatchNamespace)
                return E_FAIL;
            ComPtr<SwatchControl> control = MakeComObject<SwatchControl>(engine, focused, unfocused);
            control->SetSite(MakeComObject<ControlSite>(&engine, &page).Get());
            entry.object = control.Get();
            controls.push_back(control);
            return S_OK;
        };
        engine.Hooks().createControlSite = [&engine](Page& page, IControlSite** site) {
            *site = MakeComObject<ControlSite>(&engine, &page).Detach();
            return S_OK;
        };
    });
    if (SUCCEEDED(started))
        harness.Run([&harness] { harness.Engine().ShowOSD(VARIANT_TRUE); });
    return started;
}

// Starts the page in the display method, sees the first control focused, moves the focus
// as the test does and sees the third focused in the reference picture; the child's exit
// code.
int MoveTheHighlightToTheThird(LONG mode, const std::string& page,
                               const std::function<bool(page_harness::PageHarness&)>& move)
{
    page_harness::PageHarness harness(kWidth, kHeight);
    Swatch focused, unfocused;
    std::vector<ComPtr<SwatchControl>> controls;
    if (FAILED(StartColumnPage(harness, mode, focused, unfocused, controls, page)))
        return Failed(11, "start");
    const auto pixelAt = [](const std::vector<std::uint32_t>& pixels, LONG x, LONG y) {
        return pixels.empty() ? 0u : pixels[y * kWidth + x];
    };
    harness.Tick(66);
    std::vector<std::uint32_t> pixels = harness.Render();
    if (!Near(pixelAt(pixels, 16, 8), kFocused, 2) || !Near(pixelAt(pixels, 16, 32), kUnfocused, 2))
        return Failed(12, "first control focused");
    if (!move(harness))
        return Failed(13, "move");
    harness.Tick(66);
    pixels = harness.Render();
    if (!Near(pixelAt(pixels, 16, 8), kUnfocused, 2) || !Near(pixelAt(pixels, 16, 32), kFocused, 2))
        return Failed(14, "third control focused");
    if (!page_harness::ChildMatchesReference(pixels, kWidth, kHeight, "column-third-focused", 4))
        return Failed(15, "reference");
    harness.Run([&] { controls.clear(); });
    return 0;
}

// The same picture in each display method: the Direct3D device's, and the software
// frames of the overlay and the Xcard method.
class PageHarnessTest : public ::testing::TestWithParam<LONG> {};

TEST_P(PageHarnessTest, TwoDownCommandsMoveTheHighlightToTheThirdControl)
{
    const LONG mode = GetParam();
    EXPECT_EQ(RunChild([mode] {
                  return MoveTheHighlightToTheThird(mode, ColumnPage(), [](page_harness::PageHarness& harness) {
                      return harness.Command(vmsgDown) == 1 && harness.Command(vmsgDown) == 1;
                  });
              }),
              0);
}

TEST_P(PageHarnessTest, ThePageScriptSettingTheFocusMovesTheHighlightToTheThirdControl)
{
    const LONG mode = GetParam();
    EXPECT_EQ(RunChild([mode] {
                  if (RegisterScriptEngine() != S_OK)
                      return Failed(10, "script engine");
                  RegisterLumaroUIExtTypeLibrary();
                  return MoveTheHighlightToTheThird(mode, ScriptedColumnPage(), [](page_harness::PageHarness& harness) {
                      return harness.Command(vmsgPause) == 1;
                  });
              }),
              0);
}

INSTANTIATE_TEST_SUITE_P(DisplayMethods, PageHarnessTest, ::testing::Values(osmVMR9, osmOverlay, osmXcard));

// A second page: one swatch on the right.
const char kSecondPage[] =
    "<page xmlns:s='urn:lumaro-test:swatch'><controls><s:swatch id='d' pos='40,16' size='16,8'/></controls>"
    "<layout><group id='root' root='yes' size='64,48'><controlgroup id='one' size='64,48'><control "
    "id='d'/></controlgroup></group></layout></page>\n";

// Navigating from the main page to another local page shows that page, laid out for the
// raster, at the next frame.
TEST_P(PageHarnessTest, ANavigationShowsTheNextPage)
{
    const LONG mode = GetParam();
    EXPECT_EQ(RunChild([mode] {
                  page_harness::PageHarness harness(kWidth, kHeight);
                  harness.WriteSkinFile("themes/default/second.page", kSecondPage);
                  Swatch focused, unfocused;
                  std::vector<ComPtr<SwatchControl>> controls;
                  if (FAILED(StartColumnPage(harness, mode, focused, unfocused, controls)))
                      return Failed(11, "start");
                  harness.Tick(66);
                  HRESULT navigated = E_FAIL;
                  harness.Run([&] {
                      navigated = harness.Engine().Pages().Navigate(Bstr(L"second.page").Get(), Variant(), Variant(), Variant(),
                                                            VARIANT_FALSE, VARIANT_FALSE);
                  });
                  if (FAILED(navigated))
                      return Failed(12, "navigate");
                  harness.Tick(66);
                  const std::vector<std::uint32_t> pixels = harness.Render();
                  if (pixels.size() != static_cast<std::size_t>(kWidth) * kHeight)
                      return Failed(13, "render");
                  if (!Near(pixels[20 * kWidth + 48], kFocused, 2) || pixels[8 * kWidth + 16] != 0xFF000000u)
                      return Failed(14, "the second page alone");
                  harness.Run([&] { controls.clear(); });
                  return 0;
              }),
              0);
}

constexpr std::uint32_t kMarker = 0xFFFF00FF;

// The overlay method's software frame: the first draws the black background and the page
// whole; then, with the surface painted in a marker colour, a frame in which one control
// looks otherwise draws only that control's rectangle again; a frame asked for while one
// is composed does nothing.
TEST(PageHarnessGdiFrameTest, AFrameDrawsAgainOnlyWhatChanged)
{
    EXPECT_EQ(RunChild([] {
                  page_harness::PageHarness harness(kWidth, kHeight);
                  Swatch focused, unfocused;
                  std::vector<ComPtr<SwatchControl>> controls;
                  if (FAILED(StartColumnPage(harness, osmOverlay, focused, unfocused, controls))
                      || controls.size() != 3)
                      return Failed(10, "start");
                  harness.Tick(66);
                  const std::vector<std::uint32_t> first = harness.Render();
                  if (!page_harness::ChildMatchesReference(first, kWidth, kHeight, "column-overlay-frame", 4))
                      return Failed(11, "reference");
                  LONG again = -1, nested = -1;
                  harness.Run([&] {
                      DibSurface& back = harness.Engine().Frame().Drawing().backSurface;
                      std::fill_n(back.Bits, static_cast<size_t>(back.Width) * back.Height, kMarker);
                      // Nothing changed: nothing is drawn.
                      again = harness.Engine().Frame().RenderGdiFrame(true, false, nullptr);
                      controls[2]->Activate(0, 0, 0);
                      controls[2]->reenter = true;
                  });
                  if (again != 0)
                      return Failed(12, "unchanged frame");
                  const std::vector<std::uint32_t> second = harness.Render();
                  harness.Run([&] { nested = controls[2]->nestedFrame; });
                  if (nested != 0)
                      return Failed(13, "nested frame");
                  if (second.size() != first.size())
                      return Failed(14, "render");
                  // The third control's rectangle, (8, 28) to (24, 36), is drawn anew.
                  for (LONG y = 0; y < kHeight; ++y) {
                      for (LONG x = 0; x < kWidth; ++x) {
                          const bool inside = x >= 8 && x < 24 && y >= 28 && y < 36;
                          const std::uint32_t pixel = second[y * kWidth + x];
                          if (inside ? !Near(pixel, kFocused, 2) : pixel != kMarker) {
                              std::fprintf(stderr, "pixel (%d, %d) is %08x\n", static_cast<int>(x), static_cast<int>(y),
                                           pixel);
                              return Failed(15, "changed rectangle");
                          }
                      }
                  }
                  harness.Run([&] { controls.clear(); });
                  return 0;
              }),
              0);
}

} // namespace page_harness_test
