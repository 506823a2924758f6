// The start-up screen's skin as the program folder of the build holds it ("startup/"),
// on an engine with the build's control plug-in, as the start-up screen starts it: the
// four controls it drives are on the main page, the texts start hidden, the bar is shown
// and draws its fill as far as its progress, the shown texts draw, and the strings come
// from the skin's own language file.
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "idl/LumaroUIControls.h"
#include "platform/com/Bstr.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/fs/KnownFolders.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/page_harness/PageHarness.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace startup_page_test {

using namespace d3d_test;

// The page's own layout size, so that raster pixels are skin pixels.
constexpr LONG kWidth = 640;
constexpr LONG kHeight = 480;
// The bar: pos 170,290, size 300,16.
constexpr LONG kBarLeft = 170;
constexpr LONG kBarWidth = 300;
constexpr LONG kBarMiddleRow = 298;
constexpr std::uint32_t kFill = 0xFFE0E0E0;
constexpr std::uint32_t kWell = 0xFF202020;

// The rows of each text control: the name, what is happening, the copyright line.
struct TextBand {
    const char* id;
    LONG top;
    LONG bottom;
};
constexpr TextBand kTextBands[] = {{"lumarooverlay", 140, 220}, {"progress", 250, 282}, {"copyright", 440, 464}};

// Pixels of the rows whose green is bright: text, not the black behind it.
int LitPixels(const std::vector<std::uint32_t>& pixels, const TextBand& band)
{
    int lit = 0;
    for (LONG y = band.top; y < band.bottom; ++y)
        for (LONG x = 0; x < kWidth; ++x)
            lit += Channel(pixels[static_cast<std::size_t>(y * kWidth + x)], 8) > 0x80;
    return lit;
}

struct StartupControls {
    ComPtr<ILumaroControl> name;
    ComPtr<ILumaroControl> progress;
    ComPtr<ILumaroControl> copyright;
    ComPtr<ILumaroProgress> bar;
};

bool IsVisible(ILumaroControl* control)
{
    VARIANT_BOOL visible = VARIANT_FALSE;
    return control && SUCCEEDED(control->get_visible(&visible)) && visible != VARIANT_FALSE;
}

TEST(StartupPageTest, TheStartupSkinHoldsTheFourControlsAndDrawsTheBarAsFarAsItsProgress)
{
    EXPECT_EQ(
        RunChild([] {
            setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1);
            page_harness::PageHarness harness(kWidth, kHeight);
            if (!harness.Device())
                return Failed(10, "device");
            const HRESULT started = harness.Start(osmVMR9, L"default", [](OsdEngine&, OsdEngineStartValues& values) {
                values.programFolder =
                    Utf8ToWide((std::filesystem::path(GetDefaultInstallFolder()) / "startup").string());
                values.pluginFolder = Utf8ToWide(GetDefaultPluginFolder());
            });
            if (started != S_OK)
                return Failed(11, "start");
            StartupControls controls;
            Bstr loading;
            bool found = false;
            harness.Run([&] {
                OsdEngine& engine = harness.Engine();
                engine.Resources().SetLanguage(L"English");
                engine.Resources().LookupString(L"$startup.loading$", &loading);
                Page* page = engine.Pages().StackEntry(engine.Pages().CurrentIndex())->page;
                ComPtr<ILumaroControl> bar;
                found = page && SUCCEEDED(page->GetControl(L"lumarooverlay", &controls.name))
                    && SUCCEEDED(page->GetControl(L"progress", &controls.progress))
                    && SUCCEEDED(page->GetControl(L"copyright", &controls.copyright))
                    && SUCCEEDED(page->GetControl(L"progressbar", &bar)) && bar && SUCCEEDED(bar.As(&controls.bar));
            });
            if (!found || !controls.name || !controls.progress || !controls.copyright)
                return Failed(12, "the four controls");
            if (loading.view() != L"Loading…")
                return Failed(13, "the skin's English strings");
            if (IsVisible(controls.name.Get()) || IsVisible(controls.progress.Get())
                || IsVisible(controls.copyright.Get()) || !IsVisible(controls.bar.Get()))
                return Failed(14, "the texts start hidden, the bar shown");

            harness.Run([&] {
                harness.Engine().ShowOSD(VARIANT_TRUE);
                controls.bar->SetCurrent(0.5f, VARIANT_TRUE);
            });
            harness.Tick(66);
            std::vector<std::uint32_t> pixels = harness.Render();
            if (pixels.size() != static_cast<std::size_t>(kWidth * kHeight))
                return Failed(15, "render");
            const auto at = [&pixels](LONG x, LONG y) { return pixels[y * kWidth + x]; };
            const LONG half = kBarLeft + kBarWidth / 2;
            if (!Near(at(kBarLeft + 20, kBarMiddleRow), kFill, 24) || !Near(at(half - 20, kBarMiddleRow), kFill, 24))
                return Failed(16, "the filled half");
            if (!Near(at(half + 20, kBarMiddleRow), kWell, 24)
                || !Near(at(kBarLeft + kBarWidth - 20, kBarMiddleRow), kWell, 24))
                return Failed(17, "the empty half");
            // The start-up screen shows the texts and, near its end, hides the bar.
            bool switched = false;
            harness.Run([&] {
                for (ILumaroControl* text : {controls.name.Get(), controls.progress.Get(), controls.copyright.Get()})
                    text->put_visible(VARIANT_TRUE);
                controls.bar->put_visible(VARIANT_FALSE);
                switched = IsVisible(controls.name.Get()) && IsVisible(controls.progress.Get())
                    && IsVisible(controls.copyright.Get()) && !IsVisible(controls.bar.Get());
            });
            if (!switched)
                return Failed(18, "shown texts, hidden bar");
            harness.Tick(66);
            pixels = harness.Render();
            if (pixels.size() != static_cast<std::size_t>(kWidth * kHeight)
                || !Near(at(kBarLeft + 20, kBarMiddleRow), 0xFF000000, 8))
                return Failed(19, "the hidden bar drawn");
            // The shown texts draw in their fonts' opaque colours.
            for (const TextBand& band : kTextBands)
                if (LitPixels(pixels, band) == 0)
                    return Failed(20, band.id);
            harness.Run([&] { controls = {}; });
            return 0;
        }),
        0);
}

} // namespace startup_page_test
