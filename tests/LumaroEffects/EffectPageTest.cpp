// The effects of the built module on real pages: a skin defines them, the engine loads the
// module from the build's plug-in folder, controls carry them as their visibility effects
// and the frame renders the page, so each effect is checked in the pixels it leaves. A
// dialog group of the chrome page zooms in while its dialog is up, a cascade on a layout
// group starts its items' effects one after another, a page left plays its exit
// transition before the next page shows, and a skin that names an effect the module does
// not know still loads.
#include "Lumaro/ui/drawing/DrawingGeometry.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "Lumaro/ui/skin/ControlSite.h"
#include "idl/EffectStack.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComObject.h"
#include "platform/com/Variant.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/fs/KnownFolders.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/page_harness/PageHarness.h"
#include "uibase/ControlElementObject.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace effect_page_test {

using namespace d3d_test;

constexpr wchar_t kFilledNamespace[] = L"urn:lumaro-test:filled";
constexpr LONG kWidth = 64;
constexpr LONG kHeight = 48;
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kBlack = 0xFF000000;

// A control that fills its rectangle with one texture through its site's effect stack,
// so that the site's state effects and extra effects act on what it draws.
class FilledControl final : public ControlElementObject<ILumaroControl, LumaroControlDispatch> {
public:
    FilledControl(OsdEngine& engine, IDirect3DTexture9* texture)
            : ControlElementObject(nullptr, 0),
              engine_(engine),
              texture_(texture)
    {}

    HRESULT GetTypeName(BSTR* typeName) override
    {
        *typeName = SysAllocString(L"filled");
        return S_OK;
    }
    HRESULT Draw() override
    {
        if (!site_ || (!effects_ && FAILED(site_->CreateEffectStack(&effects_))))
            return E_FAIL;
        LONG x = 0, y = 0, width = 0, height = 0;
        site_->GetX(&x);
        site_->GetY(&y);
        site_->GetWidth(&width);
        site_->GetHeight(&height);
        const float left = static_cast<float>(x), top = static_cast<float>(y);
        const float right = left + width, bottom = top + height;
        const DrawVertex quad[] = {{left, top, 0, 0, 0, 0, 0, 0},
                                   {right, top, 0, 0, 1, 0, 1, 0},
                                   {left, bottom, 0, 0, 0, 1, 0, 1},
                                   {right, bottom, 0, 0, 1, 1, 1, 1}};
        return engine_.Frame().DrawImage(effects_.Get(), nullptr, quad, 4, texture_.Get(), texture_.Get(), nullptr,
                                         nullptr, 1, 1, nullptr);
    }
    HRESULT Detach() override
    {
        effects_ = nullptr;
        return ControlElementObject::Detach();
    }

private:
    OsdEngine& engine_;
    ComPtr<IDirect3DTexture9> texture_;
    ComPtr<IEffectStack> effects_;
};

// Fades in and out, zooms and flips of 1000 ms, a cascade of 300 ms fades over 600 ms, and an element
// of the effects' namespace that the module does not know.
const char kEffectsStyle[] =
    "<style><effects xmlns:e='urn:schemas-kelo-com:ui:effects'>"
    "<e:fade id='fadein' duration='1000' start-alpha='0' stop-alpha='1'/>"
    "<e:fade id='fadeout' duration='1000' start-alpha='1' stop-alpha='0'/>"
    "<e:zoom id='shrink' duration='1000' xstart='1' xstop='0.5' ystart='1' ystop='0.5' forward='yes'/>"
    "<e:flip id='turn' duration='1000' start-angle='0' stop-angle='180' axis='0,1,0' relative='yes' xref='0.5' "
    "yref='0.5' centered='yes'/>"
    "<e:fade id='itemfade' duration='300' start-alpha='0' stop-alpha='1'/>"
    "<e:cascade id='wave' totaltime='600' effect='itemfade'/>"
    "<e:sparkle id='sparkle' duration='1000'/>"
    "</effects></style>\n";

// Engine start on the build's plug-in folder, with the filled control made by the hook;
// the chrome page is the root group alone unless given.
HRESULT StartOnPage(page_harness::PageHarness& harness, const char* page, std::vector<ComPtr<FilledControl>>& controls,
                    ComPtr<IDirect3DTexture9>& texture, const char* chrome = page_harness::kRootOnlyPage)
{
    harness.WriteSkinFile("themes/default/classes.style", kEffectsStyle);
    harness.WriteSkinFile("themes/default/status.page", chrome);
    harness.WriteSkinFile("themes/default/main.page", page);
    IDirect3DDevice9* device = harness.Device();
    if (!device)
        return E_FAIL;
    harness.Run([&] { texture = SolidTexture(device, kRed); });
    return harness.Start(osmVMR9, L"default", [&](OsdEngine& engine, OsdEngineStartValues& values) {
        values.pluginFolder = Utf8ToWide(GetDefaultPluginFolder());
        engine.Hooks().createControl = [&](const std::wstring&, const std::wstring& nameSpace, Page& page,
                                           PageObjectEntry& entry) -> HRESULT {
            if (nameSpace != kFilledNamespace)
                return E_FAIL;
            ComPtr<FilledControl> control = MakeComObject<FilledControl>(engine, texture.Get());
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
}

// The page's control of that id.
ComPtr<ILumaroControl> ControlOnPage(page_harness::PageHarness& harness, const wchar_t* id)
{
    ComPtr<ILumaroControl> control;
    harness.Run([&] {
        OsdEngine& engine = harness.Engine();
        Page* page = engine.Pages().StackEntry(engine.Pages().CurrentIndex())->page;
        if (page)
            page->GetControl(id, &control);
    });
    return control;
}

int Red(const std::vector<std::uint32_t>& pixels, LONG x, LONG y)
{
    return pixels.size() == static_cast<std::size_t>(kWidth * kHeight) ? Channel(pixels[y * kWidth + x], 16) : -1;
}

// Prints the picture's red channel coarsely (' ' none, '+' some, '#' full), for a failed check.
int Dumped(const std::vector<std::uint32_t>& pixels, int code, const char* what)
{
    for (LONG y = 0; y < kHeight && pixels.size() == static_cast<std::size_t>(kWidth * kHeight); ++y) {
        std::string row;
        for (LONG x = 0; x < kWidth; ++x) {
            const int red = Channel(pixels[y * kWidth + x], 16);
            row += red > 250 ? '#' : red > 5 ? '+' : '.';
        }
        std::fprintf(stderr, "%2ld %s\n", static_cast<long>(y), row.c_str());
    }
    return Failed(code, what);
}

bool IsColour(const std::vector<std::uint32_t>& pixels, LONG x, LONG y, std::uint32_t colour)
{
    return pixels.size() == static_cast<std::size_t>(kWidth * kHeight) && Near(pixels[y * kWidth + x], colour, 2);
}

// The "shrink" zoom of a 16 x 12 control at 20,6 at page time 0: the whole picture about
// the starting point, the centre of the second stored rectangle (the zoom travels from it
// to the centre of the first, the rectangle of the control being drawn). 0 or the failure.
int ZoomAtStart(page_harness::PageHarness& harness, const std::vector<std::uint32_t>& pixels, int code)
{
    LONG second[4] = {};
    harness.Run([&] { harness.Engine().Draw().GetStoredRect(TRUE, &second[0], &second[1], &second[2], &second[3]); });
    const LONG fromX = second[0] + second[2] / 2, fromY = second[1] + second[3] / 2;
    if (fromX < 0 || fromX + 10 >= kWidth || fromY < 0 || fromY + 2 >= kHeight)
        return Failed(code, "the zoom's starting point off the screen");
    if (!IsColour(pixels, fromX + 2, fromY + 2, kRed) || !IsColour(pixels, fromX + 10, fromY + 2, kBlack)
        || !IsColour(pixels, 28, 12, kBlack))
        return Dumped(pixels, code, "zoom at 0 ms");
    return 0;
}

// The same zoom at 1000 ms: half size about the control's centre (24..32 x 9..15).
int ZoomAtEnd(const std::vector<std::uint32_t>& pixels, int code)
{
    if (!IsColour(pixels, 28, 12, kRed) || !IsColour(pixels, 24, 9, kRed) || !IsColour(pixels, 31, 14, kRed)
        || !IsColour(pixels, 21, 7, kBlack) || !IsColour(pixels, 34, 16, kBlack))
        return Dumped(pixels, code, "zoom at 1000 ms");
    return 0;
}

// Four hidden controls in a row of 16 x 12 pixels, each showing with one effect: a fade
// (centre 8,12), a zoom (centre 28,12), a flip (centre 48,12) and the unknown effect
// (centre 8,30).
const char kStatePage[] =
    "<page xmlns:f='urn:lumaro-test:filled'><controls>"
    "<f:filled id='fade' pos='0,6' size='16,12' visible='no' visibility-on-effect='fadein'/>"
    "<f:filled id='zoom' pos='20,6' size='16,12' visible='no' visibility-on-effect='shrink'/>"
    "<f:filled id='flip' pos='40,6' size='16,12' visible='no' visibility-on-effect='turn'/>"
    "<f:filled id='plain' pos='0,24' size='16,12' visible='no' visibility-on-effect='sparkle'/>"
    "</controls><layout><group id='root' root='yes' size='64,48'><controlgroup id='all' size='64,48'>"
    "<control id='fade'/><control id='zoom'/><control id='flip'/><control id='plain'/>"
    "</controlgroup></group></layout></page>\n";

TEST(EffectPageTest, FadeZoomAndFlipShowInTheRenderedPixelsAndAnUnknownEffectLeavesNone)
{
    EXPECT_EQ(
        RunChild([] {
            page_harness::PageHarness harness(kWidth, kHeight);
            std::vector<ComPtr<FilledControl>> made;
            ComPtr<IDirect3DTexture9> texture;
            if (FAILED(StartOnPage(harness, kStatePage, made, texture)))
                return Failed(10, "start");
            // The device is the whole screen: the centred flip's projection maps the
            // element's centre through the screen size.
            harness.Run([&] { harness.Engine().Frame().SetScreenSize(kWidth, kHeight); });
            ComPtr<ILumaroControl> fade = ControlOnPage(harness, L"fade"), zoom = ControlOnPage(harness, L"zoom");
            ComPtr<ILumaroControl> flip = ControlOnPage(harness, L"flip"), plain = ControlOnPage(harness, L"plain");
            if (!fade || !zoom || !flip || !plain)
                return Failed(11, "the page with its four controls");
            harness.Run([&] { harness.Engine().ShowOSD(VARIANT_TRUE); });
            harness.Tick(66);
            harness.Run([&] {
                for (ILumaroControl* control : {fade.Get(), zoom.Get(), flip.Get(), plain.Get()})
                    control->put_visible(VARIANT_TRUE);
            });

            // Page time 0: the fade shows nothing yet, the zoom shows the whole picture about
            // its starting point, the flip in place, and the control without an effect at
            // once.
            std::vector<std::uint32_t> pixels = harness.Render();
            if (Red(pixels, 8, 12) < 0 || Red(pixels, 8, 12) > 2)
                return Dumped(pixels, 12, "fade at 0 ms");
            if (const int failed = ZoomAtStart(harness, pixels, 13))
                return failed;
            if (!IsColour(pixels, 45, 12, kRed) || !IsColour(pixels, 41, 7, kRed))
                return Dumped(pixels, 14, "flip at 0 ms");
            if (!IsColour(pixels, 8, 30, kRed) || !IsColour(pixels, 1, 25, kRed))
                return Dumped(pixels, 15, "without an effect the control shows at once");

            // 500 ms: the fade's eased progress 0.4996, the flip edge-on (only the column
            // at its axis can be lit).
            harness.Tick(500);
            pixels = harness.Render();
            if (std::abs(Red(pixels, 8, 12) - 127) > 2)
                return Dumped(pixels, 16, "fade at 500 ms");
            if (!IsColour(pixels, 44, 12, kBlack) || !IsColour(pixels, 52, 12, kBlack))
                return Dumped(pixels, 17, "flip at 500 ms");

            // 1000 ms: the fade done, the zoom at half size about the control's centre
            // (24..32 x 9..15), the flip turned over onto its own rectangle.
            harness.Tick(500);
            pixels = harness.Render();
            if (!IsColour(pixels, 8, 12, kRed))
                return Dumped(pixels, 18, "fade at 1000 ms");
            if (const int failed = ZoomAtEnd(pixels, 19))
                return failed;
            if (!IsColour(pixels, 45, 12, kRed) || !IsColour(pixels, 41, 7, kRed) || !IsColour(pixels, 54, 16, kRed)
                || !IsColour(pixels, 38, 12, kBlack) || !IsColour(pixels, 58, 12, kBlack))
                return Dumped(pixels, 20, "flip at 1000 ms");
            harness.Run([&] {
                fade = zoom = flip = plain = nullptr;
                made.clear();
            });
            return 0;
        }),
        0);
}

// The chrome page's dialog: the group "dialogcontent" that shows with the zoom, holding
// one control of 16 x 12 pixels at 20,6 (centre 28,12).
const char kDialogChrome[] =
    "<page xmlns:f='urn:lumaro-test:filled'><controls><f:filled id='dialogbox' pos='20,6' size='16,12'/>"
    "</controls><layout><group id='root' root='yes' size='64,48'>"
    "<overlay id='dialogcontent' size='64,48' visible='no' visibility-on-effect='shrink'>"
    "<controlgroup id='dialogbody' size='64,48'><control id='dialogbox'/></controlgroup></overlay>"
    "</group></layout></page>\n";

TEST(EffectPageTest, ADialogGroupZoomsInWhileItsDialogIsUp)
{
    EXPECT_EQ(RunChild([] {
                  page_harness::PageHarness harness(kWidth, kHeight);
                  std::vector<ComPtr<FilledControl>> made;
                  ComPtr<IDirect3DTexture9> texture;
                  if (FAILED(StartOnPage(harness, page_harness::kRootOnlyPage, made, texture, kDialogChrome)))
                      return Failed(10, "start");
                  harness.Run([&] { harness.Engine().ShowOSD(VARIANT_TRUE); });
                  harness.Tick(66);
                  if (!IsColour(harness.Render(), 28, 12, kBlack))
                      return Failed(11, "the dialog hidden before it is asked");

                  // The script's call runs the dialog's modal loop, which takes the
                  // harness's next tasks until the dialog is answered.
                  auto answer = std::make_shared<std::promise<LONG>>();
                  std::future<LONG> answered = answer->get_future();
                  harness.Post([&harness, answer] {
                      LONG result = 0;
                      harness.Engine().Script().ShowDialog(nullptr, mbOK, VARIANT_FALSE, &result);
                      answer->set_value(result);
                  });
                  bool up = false;
                  harness.Run([&] { up = harness.Engine().Script().DialogUp(); });
                  if (!up)
                      return Failed(12, "the dialog up");
                  int failed = ZoomAtStart(harness, harness.Render(), 13);
                  if (!failed) {
                      harness.Tick(1000);
                      failed = ZoomAtEnd(harness.Render(), 14);
                  }
                  // Answered on every way out: the loop must end before the engine does.
                  harness.Run([&] { harness.Engine().Script().EndDialog(mbOK); });
                  if (answered.get() != mbOK && !failed)
                      failed = Failed(15, "the dialog's answer");
                  if (failed)
                      return failed;
                  if (!IsColour(harness.Render(), 28, 12, kBlack))
                      return Failed(16, "the dialog gone once answered");
                  harness.Run([&] { made.clear(); });
                  return 0;
              }),
              0);
}

// Three hidden controls of 12 x 8 pixels in a group that shows with a cascade.
const char kCascadePage[] =
    "<page xmlns:f='urn:lumaro-test:filled'><controls>"
    "<f:filled id='a' pos='2,20' size='12,8'/><f:filled id='b' pos='24,20' size='12,8'/>"
    "<f:filled id='c' pos='46,20' size='12,8'/>"
    "</controls><layout><group id='root' root='yes' size='64,48'>"
    "<controlgroup id='row' size='64,48' visible='no' visibility-on-effect='wave'>"
    "<control id='a'/><control id='b'/><control id='c'/></controlgroup></group></layout></page>\n";

TEST(EffectPageTest, ACascadeOnALayoutGroupStartsItsItemsOneAfterAnother)
{
    EXPECT_EQ(RunChild([] {
                  page_harness::PageHarness harness(kWidth, kHeight);
                  std::vector<ComPtr<FilledControl>> made;
                  ComPtr<IDirect3DTexture9> texture;
                  if (FAILED(StartOnPage(harness, kCascadePage, made, texture)))
                      return Failed(10, "start");
                  bool shown = false;
                  harness.Run([&] { harness.Engine().ShowOSD(VARIANT_TRUE); });
                  harness.Tick(66);
                  harness.Run([&] {
                      OsdEngine& engine = harness.Engine();
                      Page* page = engine.Pages().StackEntry(engine.Pages().CurrentIndex())->page;
                      Group* row = page ? page->FindNamedGroup(L"row") : nullptr;
                      shown = row && SUCCEEDED(row->put_visible(VARIANT_TRUE));
                  });
                  if (!shown)
                      return Failed(11, "the row shown");
                  // The items' fades start 200 ms apart (600 ms over three items) and last 300 ms.
                  const struct {
                      DWORD tick;
                      int a, b, c; // red of each item's centre; -1 for between 10 and 245
                  } steps[] = {{0, 0, 0, 0}, {300, 255, -1, 0}, {200, 255, 255, -1}, {200, 255, 255, 255}};
                  for (const auto& step : steps) {
                      harness.Tick(step.tick);
                      const std::vector<std::uint32_t> pixels = harness.Render();
                      const int reds[] = {Red(pixels, 8, 24), Red(pixels, 30, 24), Red(pixels, 52, 24)};
                      const int wanted[] = {step.a, step.b, step.c};
                      for (int item = 0; item < 3; ++item) {
                          const bool ok = wanted[item] < 0 ? reds[item] > 10 && reds[item] < 245
                                                           : std::abs(reds[item] - wanted[item]) <= 2;
                          if (!ok) {
                              std::fprintf(stderr, "after %u ms more: item %d red %d\n", step.tick, item, reds[item]);
                              return Failed(12 + item, "item fade");
                          }
                      }
                  }
                  harness.Run([&] { made.clear(); });
                  return 0;
              }),
              0);
}

// Two pages of one control each, the first's on the left half and the second's on the
// right half; each fades out as it is left (forward from the first, back from the second).
const char kLeftPage[] =
    "<page xmlns:f='urn:lumaro-test:filled'><controls>"
    "<f:filled id='left' pos='0,0' size='32,48' forward-out-effect='fadeout'/>"
    "</controls><layout><group id='root' root='yes' size='64,48'><controlgroup id='all' size='64,48'>"
    "<control id='left'/></controlgroup></group></layout></page>\n";
const char kRightPage[] =
    "<page xmlns:f='urn:lumaro-test:filled'><controls>"
    "<f:filled id='right' pos='32,0' size='32,48' backward-out-effect='fadeout'/>"
    "</controls><layout><group id='root' root='yes' size='64,48'><controlgroup id='all' size='64,48'>"
    "<control id='right'/></controlgroup></group></layout></page>\n";

TEST(EffectPageTest, APageLeftPlaysItsExitTransitionBeforeTheNextPageShows)
{
    EXPECT_EQ(
        RunChild([] {
            page_harness::PageHarness harness(kWidth, kHeight);
            std::vector<ComPtr<FilledControl>> made;
            ComPtr<IDirect3DTexture9> texture;
            harness.WriteSkinFile("themes/default/right.page", kRightPage);
            if (FAILED(StartOnPage(harness, kLeftPage, made, texture)))
                return Failed(10, "start");
            harness.Run([&] { harness.Engine().ShowOSD(VARIANT_TRUE); });
            harness.Tick(66);
            // The red of the left and the right half after each tick: the page left
            // alone while it fades out (half faded at 500 ms), then the next page.
            const auto exchange = [&](const std::function<HRESULT(OsdEngine&)>& navigate, int left, int right,
                                      int code) {
                HRESULT hr = E_FAIL;
                harness.Run([&] { hr = navigate(harness.Engine()); });
                if (FAILED(hr))
                    return Failed(code, "navigation");
                const struct {
                    DWORD tick;
                    int left, right; // -1 for half faded
                } steps[] = {{0, left, right}, {500, left ? -1 : 0, right ? -1 : 0}, {600, 255 - left, 255 - right}};
                for (const auto& step : steps) {
                    harness.Tick(step.tick);
                    const std::vector<std::uint32_t> pixels = harness.Render();
                    const int reds[] = {Red(pixels, 16, 24), Red(pixels, 48, 24)};
                    const int wanted[] = {step.left, step.right};
                    for (int half = 0; half < 2; ++half) {
                        const bool ok = wanted[half] < 0 ? std::abs(reds[half] - 128) <= 3
                                                         : std::abs(reds[half] - wanted[half]) <= 2;
                        if (!ok) {
                            std::fprintf(stderr, "after %u ms more: half %d red %d\n", step.tick, half, reds[half]);
                            return Dumped(pixels, code + 1, "exit transition");
                        }
                    }
                }
                return 0;
            };
            int failed = exchange(
                [](OsdEngine& engine) {
                    return engine.Pages().Navigate(Bstr(L"right.page").Get(), Variant(), Variant(), Variant(), VARIANT_FALSE,
                                           VARIANT_FALSE);
                },
                255, 0, 11);
            if (!failed)
                failed = exchange([](OsdEngine& engine) { return engine.Pages().Back(1); }, 0, 255, 13);
            harness.Run([&] { made.clear(); });
            return failed;
        }),
        0);
}

} // namespace effect_page_test
