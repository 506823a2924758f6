// The "default" theme as the program folder of the build holds it ("themes/default/"),
// on an engine with the build's control plug-in: its main page draws the title and the
// six menu buttons in the theme's fonts, so that the first page the program shows is
// not black; its labels draw the letters that reach below the baseline whole, at the
// sizes of a television; the white texts over pictures keep a dark edge on every side;
// the settings' labels and values fit their rows in every language; and while the
// program is busy the picture shows the chrome's wait cursor (the theme's 3D model in the
// Direct3D method) and its loading indicator. The Xcard method's TV picture carries no
// chrome. Full screen on a 1920 x 1080 screen, the focus frame's rounded end is drawn
// smooth, not in steps.
#include "Lumaro/ui/drawing/TextLayer.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "Lumaro/ui/resources/FontHandle.h"
#include "Lumaro/ui/skin/Theme.h"
#include "Lumaro/ui/skin/ThemeDefinitions.h"
#include "LumaroControls/PageTestHelpers.h"
#include "common/ProductKeyValues.h"
#include "idl/LumaroUIControls.h"
#include "idl/Vmsg.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/page_harness/PageHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace default_theme_page_test {

using namespace d3d_test;

// The page's own layout size, so that raster pixels are skin pixels.
constexpr LONG kWidth = 640;
constexpr LONG kHeight = 480;

// Where each control of the main page draws at 640 x 480: the title in the header at the
// top left, then the buttons of the menu group below it, at the left.
struct ControlBox {
    const char* id;
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
constexpr ControlBox kBoxes[] = {{"title", 64, 32, 608, 88},      {"music", 64, 96, 544, 140},
                                 {"pictures", 64, 144, 544, 188}, {"videos", 64, 192, 544, 236},
                                 {"discs", 64, 240, 544, 284},    {"network", 64, 288, 544, 332},
                                 {"settings", 64, 336, 544, 380}};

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
                      harness.Engine().Resources().SetLanguage(L"English");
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

// Labels of the theme's pages whose texts are names from the library, with the pixel size
// of their font.
struct Label {
    const wchar_t* page;
    const wchar_t* id;
    int fontPixels;
};
constexpr Label kLabels[] = {{L"nowplaying.page", L"title", 37}, {L"nowplaying.page", L"artist", 29},
                             {L"nowplaying.page", L"album", 29}, {L"album.page", L"albumtitle", 37},
                             {L"album.page", L"artist", 29},     {L"videos.page", L"details", 29},
                             {L"albums.page", L"title", 37}};

// The lowest row in which the two pictures differ; -1 where they are the same.
LONG LowestChange(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& after, LONG width)
{
    for (std::size_t i = std::min(before.size(), after.size()); i-- > 0;)
        if (before[i] != after[i])
            return static_cast<LONG>(i) / width;
    return -1;
}

// Shows each label with no text, with letters that sit on the baseline and with letters
// that reach below it: the second reach at least a fifth of the font's size (less a pixel
// of smoothing) further down than the first. The child's exit code.
int DescendersAreDrawnWhole(LONG width, LONG height)
{
    setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1);
    page_harness::PageHarness harness(width, height);
    if (!harness.Device())
        return Failed(10, "device");
    if (harness.StartInstalledSkin(osmVMR9) != S_OK)
        return Failed(11, "start");
    harness.Run([&] {
        harness.Engine().Resources().SetLanguage(L"English");
        harness.Engine().ShowOSD(VARIANT_TRUE);
    });
    int failures = 0;
    for (const Label& label : kLabels) {
        harness.Run([&] {
            harness.Engine().Pages().Navigate(Bstr(label.page).Get(), Variant(), Variant(), Variant(), VARIANT_FALSE,
                                      VARIANT_FALSE);
        });
        harness.Tick(66);
        const auto show = [&](const wchar_t* text) {
            harness.Run([&] {
                OsdEngine& engine = harness.Engine();
                ComPtr<ILumaroControl> control;
                ComPtr<ILumaroText> textControl;
                const int current = engine.Pages().CurrentIndex();
                if (current >= 0
                    && SUCCEEDED(engine.Pages().StackEntry(std::size_t(current))->page->GetControl(label.id, &control))
                    && SUCCEEDED(control.As(&textControl)))
                    textControl->SetText(Bstr(text).Get());
            });
            harness.Tick(66);
            return harness.Render();
        };
        const std::vector<std::uint32_t> empty = show(L"");
        const LONG baseline = LowestChange(empty, show(L"xxxxx"), width);
        const LONG bottom = LowestChange(empty, show(L"gjpqy"), width);
        if (baseline < 0 || bottom - baseline < label.fontPixels / 5 - 1) {
            std::fprintf(stderr, "%s %s at %ldx%ld: baseline %ld, descenders to %ld\n", WideToUtf8(label.page).c_str(),
                         WideToUtf8(label.id).c_str(), static_cast<long>(width), static_cast<long>(height),
                         static_cast<long>(baseline), static_cast<long>(bottom));
            ++failures;
        }
    }
    return failures == 0 ? 0 : Failed(12, "descenders");
}

TEST(DefaultThemePageTest, LabelsDrawTheLettersBelowTheBaselineWhole)
{
    for (const auto& [width, height] : {std::pair<LONG, LONG>{1280, 720}, std::pair<LONG, LONG>{1920, 1080}}) {
        SCOPED_TRACE(width);
        EXPECT_EQ(RunChild([width, height] { return DescendersAreDrawnWhole(width, height); }), 0);
    }
}

// A font of the theme, its style alone (no alignment or trimming), with a font of its own
// made at once: what the theme's fonts get only at a device set-up.
struct ThemeFontCopy {
    ThemeFontCopy(OsdEngine& engine, const wchar_t* name)
    {
        const ThemeFont* theme = engine.Resources().GlobalTheme().FindFont(name);
        found = theme != nullptr;
        if (!found) {
            std::fprintf(stderr, "no font %s\n", WideToUtf8(name).c_str());
            return;
        }
        handle = FontHandle::FromStyle(theme->style);
        handle.baseFont = handle.CreateFont(0);
        font.style = theme->style;
        font.font = &handle;
    }
    ThemeFontCopy(const ThemeFontCopy&) = delete;
    ThemeFontCopy& operator=(const ThemeFontCopy&) = delete;

    bool found = false;
    FontHandle handle;
    ThemeFont font;
};

// The rectangle (left, top, right, bottom) of the pixels that pass; all -1 for none.
std::array<int, 4> Extent(const DibSurface& surface, const std::function<bool(std::uint32_t)>& passes)
{
    std::array<int, 4> box{-1, -1, -1, -1};
    for (int y = 0; y < surface.Height; ++y)
        for (int x = 0; x < surface.Width; ++x)
            if (passes(surface.Bits[static_cast<std::size_t>(y) * surface.Width + x])) {
                box = box[0] < 0 ? std::array<int, 4>{x, y, x, y}
                                 : std::array<int, 4>{std::min(box[0], x), box[1], std::max(box[2], x), y};
            }
    return box;
}

// The captions drawn over a picture, white on a white one: their dark edge reaches out
// left of and above the letters too, not only below and right as a shadow does.
TEST(DefaultThemePageTest, CaptionsOverPicturesKeepADarkEdgeOnEverySide)
{
    EXPECT_EQ(RunChild([] {
                  setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1);
                  page_harness::PageHarness harness(kWidth, kHeight);
                  if (harness.StartInstalledSkin(osmOverlay) != S_OK)
                      return Failed(11, "start");
                  int failures = 0;
                  harness.Run([&] {
                      OsdEngine& engine = harness.Engine();
                      for (const wchar_t* name : {L"pictures.info", L"pictures.infofar"}) {
                          const ThemeFontCopy copy(engine, name);
                          if (!copy.found) {
                              ++failures;
                              continue;
                          }
                          const ThemeFont& font = copy.font;
                          const auto render = [&](std::uint32_t background, DibSurface& surface) {
                              surface.Create(nullptr, 200, 60);
                              std::fill_n(surface.Bits, 200 * 60, background);
                              cairo_surface_mark_dirty(surface.Bitmap->Surface());
                              TextLayer layer(engine.Frame().TextHost());
                              layer.SetText(L"HIH");
                              layer.SetBox(0, 0, 200, 60);
                              layer.MeasureMetrics(font, 0);
                              layer.Measure(font, 0, 0, 0);
                              layer.Render(surface.Dc.get(), font, 0, RectF{0, 0, 200, 60}, 0);
                              cairo_surface_flush(surface.Bitmap->Surface());
                          };
                          DibSurface onWhite, alone;
                          render(0xFFFFFFFFu, onWhite);
                          render(0, alone);
                          const auto letters =
                              Extent(alone, [](std::uint32_t p) { return (p >> 24) > 128 && (p & 0xFF) > 128; });
                          const auto dark = Extent(onWhite, [](std::uint32_t p) { return (p & 0xFF) < 96; });
                          if (letters[0] < 0 || dark[0] < 0 || dark[0] >= letters[0] || dark[1] >= letters[1]) {
                              std::fprintf(stderr, "%s: letters from (%d, %d), dark edge from (%d, %d)\n",
                                           WideToUtf8(name).c_str(), letters[0], letters[1], dark[0], dark[1]);
                              ++failures;
                          }
                      }
                  });
                  return failures == 0 ? 0 : Failed(12, "captions");
              }),
              0);
}

// The texts of settings.page's rows, the font each is drawn in when focused and the
// width its box has there: a section's label, a row's label (the row less its text
// margins; a row without a value has the whole row) and a row's value. Labels must
// differ; values may repeat.
struct SettingsText {
    const char* font;
    float width;
    bool labels;
    std::vector<const wchar_t*> ids;
};

const SettingsText kSettingsTexts[] = {
    {"section.focus", 204 - 10 - 2, true, {L"general", L"library", L"sharing", L"parental", L"remote", L"online"}},
    {"row.focus", 408 - 16 - 140, true, {L"language", L"theme",        L"display",    L"edges",     L"animation",
                                         L"sound",    L"mediaserver",  L"shareall",   L"shareuser", L"movierating",
                                         L"tvrating", L"nodelete",     L"nosettings", L"password",  L"lock",
                                         L"receiver", L"comport",      L"usefreedb",  L"freedburl", L"useamazon",
                                         L"useamg",   L"usescrobbler", L"videofeed"}},
    {"row.focus", 408 - 16 - 16, true, {L"addfolder", L"scannow"}},
    {"row.far",
     134,
     false,
     {L"on", L"off", L"default", L"lang.English", L"lang.German", L"theme.default", L"theme.contrast", L"display.0",
      L"display.1", L"display.2", L"remote.0", L"remote.1", L"remote.2", L"remote.3", L"password.set", L"password.none",
      L"locked", L"unlocked", L"videofeednone"}},
};

TEST(DefaultThemePageTest, TheSettingsTextsFitTheirRowsAndNoTwoLabelsReadTheSame)
{
    EXPECT_EQ(RunChild([] {
                  setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1);
                  page_harness::PageHarness harness(kWidth, kHeight);
                  if (!harness.Device())
                      return Failed(10, "device");
                  if (harness.StartInstalledSkin(osmVMR9) != S_OK)
                      return Failed(11, "start");
                  int failures = 0;
                  harness.Run([&] {
                      OsdEngine& engine = harness.Engine();
                      for (const wchar_t* language : {L"English", L"German"}) {
                          engine.Resources().SetLanguage(language);
                          std::map<std::wstring, std::wstring> labels;
                          for (const SettingsText& kind : kSettingsTexts) {
                              const ThemeFontCopy copy(engine, Utf8ToWide(kind.font).c_str());
                              if (!copy.found) {
                                  ++failures;
                                  continue;
                              }
                              const ThemeFont& font = copy.font;
                              for (const wchar_t* id : kind.ids) {
                                  Bstr text;
                                  engine.Script().FormatString(Bstr(L"$settings." + std::wstring(id) + L"$").Get(),
                                                               Variant(), Variant(), Variant(), Variant(),
                                                               text.ReleaseAndGetAddressOf());
                                  TextLayer layer(engine.Frame().TextHost());
                                  layer.SetText(std::wstring(text.view()));
                                  layer.SetBox(0, 0, 1000, 44);
                                  layer.MeasureMetrics(font, 0);
                                  const float width = layer.Metrics().textWidth;
                                  const auto [same, added] = kind.labels ? labels.emplace(std::wstring(text.view()), id)
                                                                         : std::pair{labels.end(), true};
                                  if (text.view().empty() || width <= 0 || width > kind.width || !added) {
                                      std::fprintf(stderr, "%s %s \"%s\": %.0f of %.0f%s\n",
                                                   WideToUtf8(language).c_str(), WideToUtf8(id).c_str(),
                                                   WideToUtf8(text.view()).c_str(), width, kind.width,
                                                   added ? "" : (" reads as " + WideToUtf8(same->second)).c_str());
                                      ++failures;
                                  }
                              }
                          }
                      }
                  });
                  return failures == 0 ? 0 : Failed(12, "settings texts");
              }),
              0);
}

// Where the chrome page lays out the wait cursor and, below it, the loading indicator.
constexpr ControlBox kWaitCursorBox = {"waitcursor", 288, 208, 352, 272};
constexpr ControlBox kLoadingBox = {"loadingprogress", 200, 284, 440, 296};

// Pixels of the box that differ between the two pictures.
int ChangedPixels(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, const ControlBox& box)
{
    int changed = 0;
    for (LONG y = box.top; y < box.bottom; ++y)
        for (LONG x = box.left; x < box.right; ++x)
            changed += a[static_cast<std::size_t>(y * kWidth + x)] != b[static_cast<std::size_t>(y * kWidth + x)];
    return changed;
}

// The theme's 3D wait cursor drawn as the frame's composition asks for it, over black;
// its lit pixels (the model's colours are bright in blue). Each call is one frame of the
// cursor's fade.
int ModelPixels(page_harness::PageHarness& harness)
{
    IDirect3DDevice9* device = harness.Device();
    int lit = 0;
    harness.Run([&] {
        LONG active = 0, width = 0, height = 0;
        float progress = 0, eased = 0;
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        harness.Engine().Frame().DrawWaitCursorModel(device, 80, &active, &width, &height, &progress, &eased);
        device->EndScene();
        for (const std::uint32_t pixel : ReadBackBuffer(device))
            lit += Channel(pixel, 0) > 0x40;
    });
    return lit;
}

// Busy with a counted wait and a page's loading: after the wait cursor's delay the
// picture shows the cursor (the chrome's picture in the software methods, the theme's 3D
// model in the Direct3D method) and the loading indicator; once both end, neither. The
// child's exit code.
int BusyStateShows(LONG displayMode)
{
    setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1);
    page_harness::PageHarness harness(kWidth, kHeight);
    if (displayMode == osmVMR9 && !harness.Device())
        return Failed(10, "device");
    if (harness.StartInstalledSkin(displayMode) != S_OK)
        return Failed(11, "start");
    harness.Run([&] {
        harness.Engine().Resources().SetLanguage(L"English");
        harness.Engine().ShowOSD(VARIANT_TRUE);
    });
    harness.Tick(66);
    const std::vector<std::uint32_t> idle = harness.Render();
    if (idle.size() != static_cast<std::size_t>(kWidth * kHeight))
        return Failed(12, "render");
    const bool direct3D = displayMode == osmVMR9;
    if (direct3D && ModelPixels(harness) != 0)
        return Failed(13, "model while idle");

    harness.Run([&] {
        harness.Engine().Waits().BeginBusy(nullptr, true);
        harness.Engine().Waits().BeginLoadingProgress();
    });
    harness.Tick(BusyState::kWaitCursorDelay);
    harness.Tick(66);
    const std::vector<std::uint32_t> busy = harness.Render();
    const int cursor = direct3D ? ModelPixels(harness) : ChangedPixels(idle, busy, kWaitCursorBox);
    const int indicator = ChangedPixels(idle, busy, kLoadingBox);
    std::fprintf(stderr, "busy: cursor %d, indicator %d pixels\n", cursor, indicator);
    if (cursor < 100 || indicator < 100)
        return Failed(14, "busy");

    harness.Run([&] {
        harness.Engine().Waits().EndLoadingProgress();
        harness.Engine().Waits().EndBusy(true);
    });
    harness.Tick(66);
    const std::vector<std::uint32_t> after = harness.Render();
    // The 3D cursor fades out over five frames.
    int model = 0;
    for (int frame = 0; direct3D && frame < 6; ++frame)
        model = ModelPixels(harness);
    if (model != 0 || ChangedPixels(idle, after, kLoadingBox) != 0
        || (!direct3D && ChangedPixels(idle, after, kWaitCursorBox) != 0))
        return Failed(15, "idle again");
    return 0;
}

TEST(DefaultThemePageTest, WhileBusyTheWaitCursorAndTheLoadingIndicatorShowInTheOverlayAndDirect3DMethods)
{
    for (const LONG displayMode : {osmOverlay, osmVMR9}) {
        SCOPED_TRACE(displayMode);
        EXPECT_EQ(RunChild([displayMode] { return BusyStateShows(displayMode); }), 0);
    }
}

// How the rounded left end of a focus frame is drawn, from two frames of the page: one with
// the control focused and one without, so that only the frame differs. Looked at are the
// lines through the end's curve: the rows of its upper-left corner, cut off before the
// text, and the columns of that corner above the text. A picture stretched from fewer
// pixels repeats a line as often as it is stretched; one drawn at the screen's size gives
// each line its own antialiased pixels.
struct EdgeSteps {
    // The most curve lines in a row that are drawn alike: 1 when none repeats.
    int longestRun = 0;
    // How many rows and columns cross the curve.
    int curveLines = 0;
};

EdgeSteps MeasureRoundedEnd(const std::vector<std::uint32_t>& focused, const std::vector<std::uint32_t>& unfocused,
                            LONG width, LONG left, LONG top, LONG height)
{
    // What the frame adds to a pixel.
    const auto added = [&](LONG x, LONG y) {
        const std::size_t at = static_cast<std::size_t>(y * width + x);
        int sum = 0;
        for (const int shift : {0, 8, 16})
            sum += std::abs(int(Channel(focused[at], shift)) - int(Channel(unfocused[at], shift)));
        return sum;
    };
    // The text starts further in than 14 pixels from the frame's edge, and lower than 8
    // below its top.
    constexpr LONG kAcross = 14;
    constexpr LONG kDown = 8;
    const LONG middle = top + height / 2;
    EdgeSteps steps;
    // lines(i)(j): pixel j of line i; straight: the same line where the frame's side is
    // straight; count lines from first up to (not including) last.
    const auto walk = [&](const std::function<int(LONG, LONG)>& pixel, LONG first, LONG last, LONG length,
                          LONG straight) {
        std::vector<int> previous;
        int run = 0;
        for (LONG line = first; line < last; ++line) {
            std::vector<int> values;
            int offStraight = 0;
            int sum = 0;
            for (LONG j = 0; j < length; ++j) {
                values.push_back(pixel(line, j));
                offStraight += std::abs(values.back() - pixel(straight, j));
                sum += values.back();
            }
            // Lines outside the frame, and those whose edge is less than a pixel from
            // the straight side's, are not on the curve.
            if (sum == 0 || offStraight < 255) {
                previous.clear();
                run = 0;
                continue;
            }
            ++steps.curveLines;
            run = values == previous ? run + 1 : 1;
            steps.longestRun = std::max(steps.longestRun, run);
            previous = std::move(values);
        }
    };
    walk([&](LONG y, LONG j) { return added(left - 2 + j, y); }, top - 2, middle, kAcross + 2, middle);
    walk([&](LONG x, LONG j) { return added(x, top - 2 + j); }, left - 2, left + kAcross, kDown + 2, left + kAcross);
    return steps;
}

// The main page full screen on a 1920 x 1080 screen in the software method, its display
// profile's "TVRes" given (0: none): whether the focus frame of its first entry
// ("mainmenu", where its focus starts) ends without steps. The child's exit code.
int FocusEndShowsNoSteps(DWORD tvLines)
{
    constexpr LONG kScreenWidth = 1920;
    constexpr LONG kScreenHeight = 1080;
    setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1);
    page_harness::PageHarness harness(kScreenWidth, kScreenHeight);
    if (tvLines != 0 && settings_test::WriteDword(HKEY_CURRENT_USER, L"Profile1TVRes", tvLines) != ERROR_SUCCESS)
        return Failed(10, "TVRes");
    // The program lays its pages out on 640 x 480.
    if (harness.StartInstalledSkin(osmOverlay, 640, 480) != S_OK)
        return Failed(11, "start");
    harness.Resize(kScreenWidth, kScreenHeight, true);
    harness.Run([&] {
        // The surfaces and the atlas of the new size, as the frame makes them.
        harness.Engine().Frame().CreateGdiSurfaces();
        harness.Engine().Frame().SetDevice(nullptr);
        harness.Engine().Resources().SetLanguage(L"English");
        harness.Engine().ShowOSD(VARIANT_TRUE);
    });
    const auto still = [&] {
        // Two seconds of ticks: every fade and slide is over.
        for (int tick = 0; tick < 30; ++tick)
            harness.Tick(66);
        return harness.Render();
    };
    const std::vector<std::uint32_t> focused = still();
    harness.Command(vmsgDown);
    const std::vector<std::uint32_t> unfocused = still();
    LONG rasterWidth = 0, rasterHeight = 0;
    LONG x = 0, y = 0, height = 0;
    harness.Run([&] {
        harness.Engine().Draw().GetRasterSize(&rasterWidth, &rasterHeight);
        if (const ComPtr<ILumaroControl> control = controls_test::CurrentPageControl(harness.Engine(), L"mainmenu")) {
            control->get_x(&x);
            control->get_y(&y);
            control->get_height(&height);
        }
    });
    const std::size_t size = static_cast<std::size_t>(kScreenWidth * kScreenHeight);
    if (focused.size() != size || unfocused.size() != size || rasterWidth <= 0 || rasterHeight <= 0 || height <= 0) {
        std::fprintf(stderr, "%zu %zu pixels, raster %ld x %ld, height %ld\n", focused.size(), unfocused.size(),
                     static_cast<long>(rasterWidth), static_cast<long>(rasterHeight), static_cast<long>(height));
        return Failed(12, "render");
    }
    const EdgeSteps steps = MeasureRoundedEnd(focused, unfocused, kScreenWidth, x * kScreenWidth / rasterWidth,
                                              y * kScreenHeight / rasterHeight, height * kScreenHeight / rasterHeight);
    std::fprintf(stderr,
                 "TVRes %lu: raster %ld x %ld, the focus frame's end repeats %d of its %d curve lines in a row\n",
                 static_cast<unsigned long>(tvLines), static_cast<long>(rasterWidth), static_cast<long>(rasterHeight),
                 steps.longestRun, steps.curveLines);
    if (steps.curveLines < 8)
        return Failed(13, "no curve found");
    return steps.longestRun <= 1 ? 0 : Failed(14, "steps");
}

// With the screen's 1080 lines, as a profile's first start writes them, and with the 480
// of a profile from before: the theme's pictures have pixels enough for both.
TEST(DefaultThemePageTest, FullScreenOnA1080LineScreenTheFocusFramesRoundedEndIsSmooth)
{
    for (const DWORD lines : {DWORD(1080), DWORD(0)}) {
        SCOPED_TRACE(lines);
        EXPECT_EQ(RunChild([lines] { return FocusEndShowsNoSteps(lines); }), 0);
    }
}

} // namespace default_theme_page_test
