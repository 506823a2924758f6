// A page of the build's controls laid out and drawn again at every size the frame gives
// the engine, through the page harness in the overlay display method: a window, a larger
// window, full screen (rasterised at the TV line count and stretched to the monitor) and
// the first window again. A title of a fixed box keeps every letter at each size, its ink
// as wide as in the first window times the output pixels per raster pixel; a line whose
// box spans the page follows the new width, its text centred in it; a focused button
// keeps its frame picture.
#include "LumaroControls/PageTestHelpers.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/fs/KnownFolders.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/page_harness/PageHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace resized_page_test {

using namespace d3d_test;

constexpr LONG kWindowWidth = 320;
constexpr LONG kWindowHeight = 240;
// Raster lines in full-screen display without a "TVRes" setting.
constexpr LONG kTvLines = 480;

constexpr char kStyle[] = "<style><fonts><font name='text' style='DejaVu Sans,,700,,,24,#FFFFFFFF,#FF000000' "
                          "align='center'/></fonts></style>\n";

// The title keeps its declared 320 x 40 box; the line below it, and its group, grow with
// the page's width.
constexpr char kPage[] = "<page xmlns:c='urn:schemas-kelo-com:ui:controls'><controls>"
                         "<c:text id='title' font1='text' size='320,40'>Lumaro</c:text>"
                         "<c:text id='line' font1='text' size='320,40' resize='hor'>Music</c:text></controls>"
                         "<layout><group id='root' root='yes' dir='ver' size='320,240' resize='both'>"
                         "<controlgroup id='header' size='320,40'><control id='title'/></controlgroup>"
                         "<controlgroup id='band' size='320,40' resize='hor'><control id='line'/></controlgroup>"
                         "</group></layout></page>\n";

struct Ink {
    LONG left = -1;
    LONG right = -1;
    LONG Span() const { return left < 0 ? 0 : right - left + 1; }
    LONG Centre() const { return (left + right) / 2; }
};

// The columns where white text lies in the rows from top to bottom.
Ink InkColumns(const std::vector<std::uint32_t>& pixels, LONG width, LONG top, LONG bottom)
{
    Ink ink;
    for (LONG x = 0; x < width; ++x)
        for (LONG y = top; y < bottom; ++y)
            if (Channel(pixels[static_cast<std::size_t>(y * width + x)], 8) > 0x80) {
                if (ink.left < 0)
                    ink.left = x;
                ink.right = x;
                break;
            }
    return ink;
}

struct Size {
    const char* what;
    LONG width;
    LONG height;
    bool fullScreen;
};

// Whether the ink spans the expected columns (within a few, for the glyphs' rounding)
// and is centred at the expected column; says what it found when not.
bool Placed(const char* what, const char* text, const Ink& ink, double span, double centre)
{
    if (std::abs(ink.Span() - span) <= 4 + span / 25 && std::abs(ink.Centre() - centre) <= 4)
        return true;
    std::fprintf(stderr, "%s, %s: ink from column %ld to %ld, expected %.0f columns centred at %.0f\n", what, text,
                 static_cast<long>(ink.left), static_cast<long>(ink.right), span, centre);
    return false;
}

int RunPage()
{
    setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1);
    page_harness::PageHarness harness(kWindowWidth, kWindowHeight);
    harness.WriteSkinFile("themes/default/classes.style", kStyle);
    harness.WriteSkinFile("themes/default/status.page", page_harness::kRootOnlyPage);
    harness.WriteSkinFile("themes/default/main.page", kPage);
    const HRESULT started = harness.Start(osmOverlay, L"default", [](OsdEngine&, OsdEngineStartValues& values) {
        values.pluginFolder = Utf8ToWide(GetDefaultPluginFolder());
    });
    if (started != S_OK)
        return Failed(10, "start");
    harness.Run([&] { harness.Engine().ShowOSD(VARIANT_TRUE); });

    const Size sizes[] = {{"the first window", kWindowWidth, kWindowHeight, false},
                          {"a larger window", 480, 360, false},
                          {"full screen", 1280, 720, true},
                          {"the first window again", kWindowWidth, kWindowHeight, false}};
    Ink first[2];
    for (const Size& size : sizes) {
        if (&size != &sizes[0])
            harness.Resize(size.width, size.height, size.fullScreen);
        harness.Tick(66);
        const std::vector<std::uint32_t> pixels = harness.Render();
        if (pixels.size() != static_cast<std::size_t>(size.width * size.height))
            return Failed(11, size.what);
        // Output pixels per raster pixel: 1 in a window; in full screen the raster is
        // kTvLines high with the monitor's shape.
        const double scale = size.fullScreen ? static_cast<double>(size.height) / kTvLines : 1.0;
        const LONG row = static_cast<LONG>(std::lround(40 * scale));
        const Ink title = InkColumns(pixels, size.width, 0, row);
        const Ink line = InkColumns(pixels, size.width, row, 2 * row);
        if (&size == &sizes[0]) {
            first[0] = title;
            first[1] = line;
        }
        if (!Placed(size.what, "the title", title, first[0].Span() * scale, 160 * scale)
            || !Placed(size.what, "the line", line, first[1].Span() * scale, size.width / 2.0))
            return Failed(12, size.what);
    }
    return 0;
}

TEST(ResizedPageTest, TheTitleFollowsEveryNewSizeAndKeepsEveryLetter)
{
    EXPECT_EQ(RunChild(RunPage), 0);
}

// A focused button of the theme's frame picture (an image definition of classes.style) in
// the overlay display method, in a window, full screen and the window again: the frame is
// drawn at every size, the images being packed and copied into the atlas anew for each.
constexpr std::uint32_t kFrameCentre = 0xFF0000FF;
constexpr char kFrameStyle[] =
    "<style><imagedefs><imagedef name='frame' image='frame.png' design-size='64,48' left='4' hcenter='4' "
    "right='4' top='4' vcenter='4' bottom='4'/></imagedefs></style>\n";
constexpr char kButtonPage[] =
    "<page xmlns:c='urn:schemas-kelo-com:ui:controls' focus-id='ok'><controls>"
    "<c:button id='ok' pos='80,80' size='160,80' image-nosel='frame' image-focus='frame'/></controls>"
    "<layout><group id='root' root='yes' size='320,240' resize='both'><controlgroup id='middle' size='320,240'>"
    "<control id='ok'/></controlgroup></group></layout></page>\n";

int FramePixels(const std::vector<std::uint32_t>& pixels)
{
    int count = 0;
    for (const std::uint32_t pixel : pixels)
        count += (pixel & 0xFFFFFFu) == (kFrameCentre & 0xFFFFFFu) ? 1 : 0;
    return count;
}

int RunButtonPage()
{
    page_harness::PageHarness harness(kWindowWidth, kWindowHeight);
    harness.WriteSkinFile("themes/default/classes.style", kFrameStyle);
    harness.WriteSkinFile("themes/default/images/frame.png",
                          controls_test::FramePng(4, 0xFFFF0000, 0xFF00FF00, kFrameCentre));
    harness.WriteSkinFile("themes/default/status.page", page_harness::kRootOnlyPage);
    harness.WriteSkinFile("themes/default/main.page", kButtonPage);
    const HRESULT started = harness.Start(osmOverlay, L"default", [](OsdEngine&, OsdEngineStartValues& values) {
        values.pluginFolder = Utf8ToWide(GetDefaultPluginFolder());
    });
    if (started != S_OK)
        return Failed(10, "start");
    harness.Run([&] { harness.Engine().ShowOSD(VARIANT_TRUE); });
    const Size sizes[] = {{"the first window", kWindowWidth, kWindowHeight, false},
                          {"full screen", 1280, 720, true},
                          {"the first window again", kWindowWidth, kWindowHeight, false}};
    for (const Size& size : sizes) {
        if (&size != &sizes[0])
            harness.Resize(size.width, size.height, size.fullScreen);
        harness.Tick(66);
        const std::vector<std::uint32_t> pixels = harness.Render();
        // The button's middle alone is some 4,000 pixels in the first window.
        const int frame = FramePixels(pixels);
        if (frame < 1000) {
            std::fprintf(stderr, "%s: %d pixels of the frame's middle\n", size.what, frame);
            return Failed(20, size.what);
        }
    }
    return 0;
}

TEST(ResizedPageTest, AFocusedButtonKeepsItsFramePictureAtEveryNewSize)
{
    EXPECT_EQ(RunChild(RunButtonPage), 0);
}

} // namespace resized_page_test
