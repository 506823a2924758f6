// The simple controls of the build's control plug-in on one page, through the page harness,
// in the Direct3D display method and in the Xcard method (drawn by software, effects off):
// a button, a state button, an image, a slider, a rating and a progress bar load from the
// page's XML with a theme of one-colour pictures; the page script's InitPage sets the bar
// and the rating; the remote's Right, Left and Select move the focus and the slider and
// toggle the state button, and the script logs every notification and selection; each
// frame shows the looks those steps leave.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "LumaroControls/PageTestHelpers.h"
#include "common/LumaroUIExtTypeLibrary.h"
#include "idl/LumaroUIControls.h"
#include "idl/OSDScreenMode.h"
#include "idl/Vmsg.h"
#include "platform/com/Bstr.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/fs/KnownFolders.h"
#include "platform/script/ScriptEngine.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/page_harness/PageHarness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace simple_controls_page_test {

using namespace d3d_test;
using controls_test::Unexpected;

// The page's own layout size, so that raster pixels are skin pixels.
constexpr LONG kWidth = 160;
constexpr LONG kHeight = 64;
constexpr int kTolerance = 2;

constexpr std::uint32_t kNosel = 0xFF808080;
constexpr std::uint32_t kFocus = 0xFF00C000;
constexpr std::uint32_t kPressed = 0xFFFFFF00;
constexpr std::uint32_t kMark = 0xFFFF00FF;
constexpr std::uint32_t kTrack = 0xFF000080;
constexpr std::uint32_t kStarBack = 0xFF404040;
constexpr std::uint32_t kStarOn = 0xFFFFC000;
constexpr std::uint32_t kStarHalf = 0xFFC06000;
constexpr std::uint32_t kWell = 0xFF400040;
constexpr std::uint32_t kFill = 0xFF00FFFF;
constexpr std::uint32_t kPicture = 0xFFFF0000;
constexpr std::uint32_t kFallback = 0xFF0000FF;

// The theme's pictures, 8 x 8 each.
const struct {
    const char* name;
    std::uint32_t colour;
} kPictures[] = {{"nosel", kNosel},     {"focus", kFocus},      {"pressed", kPressed}, {"mark", kMark},
                 {"track", kTrack},     {"marker", kNosel},     {"next", kFocus},      {"starback", kStarBack},
                 {"star", kStarOn},     {"half", kStarHalf},    {"well", kWell},       {"fill", kFill},
                 {"picture", kPicture}, {"fallback", kFallback}};

// One row of focusable controls (the button, the state button with its 16-pixel box, the
// image and the slider), and below it the five 12-pixel stars and the 72-pixel bar. The
// script logs "<id> <code>" for each notification and "<id> selected <state>" for each
// selection, the state of the state button read back through its own interface.
std::string SimplePage(const std::string& pictures)
{
    return "<page xmlns:c='urn:schemas-kelo-com:ui:controls' focus-id='ok'><controls>"
           "<c:button id='ok' pos='4,4' size='32,24' image-nosel='nosel.png' image-focus='focus.png' "
           "image-pressed='pressed.png'/>"
           "<c:sbutton id='check' pos='40,4' size='32,24' width-state='16' autostate='yes' image-nosel='nosel.png' "
           "image-focus='focus.png' image-pressed='pressed.png' image-mark='mark.png'/>"
           "<c:image id='pic' pos='76,4' size='32,24' hasfocus='yes'>"
        + pictures
        + "/picture.png</c:image>"
          "<c:slider id='seek' pos='112,4' size='44,24' margin='2,2' step='0.1' image-back='track.png' "
          "marker-nosel='marker.png' marker-focus='next.png' marker-width='4'/>"
          "<c:rating id='stars' pos='4,36' size='76,16' count='5' spacing='4' image-back='starback.png' "
          "image-on-nosel='star.png' image-half-nosel='half.png'/>"
          "<c:progress id='bar' pos='84,36' size='72,16' image-back='well.png' image-progress='fill.png'/>"
          "</controls><layout><group id='root' root='yes' size='160,64'><controlgroup id='all' dir='hor' size='160,64'>"
          "<control id='ok'/><control id='check'/><control id='pic'/><control id='seek'/><control id='stars'/>"
          "<control id='bar'/></controlgroup></group></layout>"
          "<behavior scriptlang='javascript'>function Simple(){}\n"
          "Simple.prototype = new baseClass();\n"
          "Simple.prototype.InitPage = function(a, b, bag) {\n"
          "  page.GetControl('bar').SetCurrent(0.5, false);\n"
          "  page.GetControl('stars').SetRating(0.6);\n"
          "};\n"
          "Simple.prototype.OnControlNotify = function(c, nc, p1, p2) {\n"
          "  osd.GetPropertyBag('log').AddProperty('n', c.id + ' ' + nc);\n"
          "  return 0;\n"
          "};\n"
          "Simple.prototype.OnSelect = function(c) {\n"
          "  osd.GetPropertyBag('log').AddProperty('n', c.id + ' selected ' + "
          "page.GetControl('check').GetState());\n"
          "  return false;\n"
          "};\n"
          "baseClass = Simple;</behavior></page>\n";
}

// The looks a frame is checked for; each probe names its pixel and the colour it must have.
struct Probe {
    const char* what;
    LONG x;
    LONG y;
    std::uint32_t colour;
};

// The meters InitPage set: the bar's fill up to half its width and its well after it,
// three lit stars of five, and the slider's track. Probes keep a few pixels from the
// outer edges of the stretched pictures, which the Direct3D method's filtering softens
// over half a picture pixel.
constexpr LONG kFaceRow = 16;
constexpr LONG kBarRow = 44;
constexpr LONG kStarRow = 44;
constexpr Probe kMeters[] = {
    {"bar fill start", 92, kBarRow, kFill},  {"bar fill end", 119, kBarRow, kFill},
    {"bar well start", 120, kBarRow, kWell}, {"bar well end", 148, kBarRow, kWell},
    {"first star", 10, kStarRow, kStarOn},   {"second star", 26, kStarRow, kStarOn},
    {"third star", 42, kStarRow, kStarOn},   {"fourth star", 58, kStarRow, kStarBack},
    {"fifth star", 74, kStarRow, kStarBack}, {"gap after the third star", 50, kStarRow, 0xFF000000},
    {"slider track", 150, kFaceRow, kTrack}};

// The first probe that the frame does not show, or nullptr.
const Probe* Mismatch(const std::vector<std::uint32_t>& pixels, const std::vector<Probe>& probes, bool report = true)
{
    for (const Probe& probe : probes) {
        const std::uint32_t pixel = pixels[static_cast<std::size_t>(probe.y * kWidth + probe.x)];
        if (!Near(pixel, probe.colour, kTolerance)) {
            if (report)
                std::fprintf(stderr, "%s at (%ld, %ld): %08x, not %08x\n", probe.what, static_cast<long>(probe.x),
                             static_cast<long>(probe.y), pixel, probe.colour);
            return &probe;
        }
    }
    return nullptr;
}

int RunPage(LONG displayMode)
{
    if (RegisterScriptEngine() != S_OK)
        return Failed(10, "script engine");
    RegisterLumaroUIExtTypeLibrary();
    page_harness::PageHarness harness(kWidth, kHeight);
    for (const auto& picture : kPictures)
        harness.WriteSkinFile(std::string("themes/default/images/") + picture.name + ".png",
                              controls_test::SolidPng(8, 8, picture.colour));
    harness.WriteSkinFile("themes/default/classes.style", "<style/>\n");
    harness.WriteSkinFile("themes/default/status.page", page_harness::kRootOnlyPage);
    const std::string pictures = harness.ProgramFolder() + "/themes/default/images";
    harness.WriteSkinFile("themes/default/main.page", SimplePage(pictures));
    if (displayMode != osmXcard && !harness.Device())
        return Failed(11, "device");
    const HRESULT started = harness.Start(displayMode, L"default", [](OsdEngine&, OsdEngineStartValues& values) {
        values.pluginFolder = Utf8ToWide(GetDefaultPluginFolder());
    });
    if (started != S_OK)
        return Failed(12, "start");
    harness.Run([&harness] { harness.Engine().ShowOSD(VARIANT_TRUE); });
    harness.Tick(66);
    const auto frame = [&] {
        harness.Tick(66);
        return harness.Render();
    };

    // The picture draws once the engine's worker has read it; the square picture keeps
    // its aspect, 24 x 24 in the middle of the image's box.
    std::vector<std::uint32_t> pixels;
    const auto drawnUntil = [&](const Probe& probe) {
        pixels = controls_test::RenderUntil(
            harness, [&probe](const std::vector<std::uint32_t>& shown) { return !Mismatch(shown, {probe}, false); });
        return !pixels.empty() && !Mismatch(pixels, {probe}, false);
    };
    if (!drawnUntil({"picture", 92, kFaceRow, kPicture}))
        return Failed(13, "the image's picture");
    if (Mismatch(pixels,
                 {{"focused button", 20, kFaceRow, kFocus},
                  {"state box", 48, kFaceRow, kNosel},
                  {"no box right of the width", 64, kFaceRow, 0xFF000000},
                  {"picture's aspect", 78, kFaceRow, 0xFF000000}})
        || Mismatch(pixels, std::vector<Probe>(std::begin(kMeters), std::end(kMeters))))
        return Failed(14, "the first frame");
    std::string logged = controls_test::TakeScriptLog(harness, L"log");
    if (!logged.empty())
        return Unexpected(15, "nothing notified at the start", logged);
    // Select on the button: without effects its pressed look lasts until the next tick;
    // with them the (empty) pressed effect carries it and the frame shows the focused look.
    if (harness.Command(vmsgSelect) != 1
        || (logged = controls_test::TakeScriptLog(harness, L"log")) != "ok selected false")
        return Unexpected(16, "the button selected", logged);
    pixels = harness.Render();
    if (pixels.empty()
        || Mismatch(pixels, {{"selected button", 20, kFaceRow, displayMode == osmXcard ? kPressed : kFocus}}))
        return Failed(17, "the selected button's look");
    pixels = frame();
    if (pixels.empty() || Mismatch(pixels, {{"button after the tick", 20, kFaceRow, kFocus}}))
        return Failed(18, "the button's look after the tick");

    // Right: the focus moves to the state button.
    if (harness.Command(vmsgRight) != 1)
        return Failed(19, "right");
    pixels = frame();
    if (pixels.empty()
        || Mismatch(pixels, {{"left button", 20, kFaceRow, kNosel}, {"focused box", 48, kFaceRow, kFocus}}))
        return Failed(20, "the focus moved");
    // Select: the state button toggles, and its mark covers the box whatever its look.
    if (harness.Command(vmsgSelect) != 1)
        return Failed(21, "select");
    if ((logged = controls_test::TakeScriptLog(harness, L"log")) != "check selected true")
        return Unexpected(22, "the state button is on", logged);
    pixels = harness.Render();
    if (pixels.empty() || Mismatch(pixels, {{"marked box", 48, kFaceRow, kMark}}))
        return Failed(23, "the mark");
    pixels = frame();
    if (pixels.empty() || Mismatch(pixels, {{"marked box after the tick", 48, kFaceRow, kMark}}))
        return Failed(24, "the mark after the tick");

    // Right to the image (it tells the page it has the focus), Right to the slider, then
    // Right and Left move the slider's next value and notify, also at its end.
    for (const LONG command : {vmsgRight, vmsgRight, vmsgRight, vmsgLeft, vmsgLeft})
        if (harness.Command(command) != 1)
            return Failed(25, "moves");
    if ((logged = controls_test::TakeScriptLog(harness, L"log")) != "pic 10|seek 3|seek 3|seek 3")
        return Unexpected(26, "the image's focus and the slider's moves", logged);
    // Select again on the slider: nothing toggles.
    if (harness.Command(vmsgSelect) != 1
        || (logged = controls_test::TakeScriptLog(harness, L"log")) != "seek selected true")
        return Unexpected(27, "the slider selected", logged);

    // The picture that cannot be read gives way to its fallback.
    HRESULT changed = E_FAIL;
    harness.Run([&] {
        const ComPtr<ILumaroControl> control = controls_test::CurrentPageControl(harness.Engine(), L"pic");
        ComPtr<ILumaroImage> image;
        if (control && SUCCEEDED(control.As(&image)))
            changed = image->SetImageNoTransition(
                Bstr(Utf8ToWide("/nonexistent-lumaro-test/missing.png|" + pictures + "/fallback.png")).Get());
    });
    if (FAILED(changed))
        return Failed(28, "set the image");
    if (!drawnUntil({"fallback", 92, kFaceRow, kFallback}))
        return Failed(29, "the fallback");
    // The final looks: every control as the steps left it.
    if (Mismatch(pixels, {{"button", 20, kFaceRow, kNosel}, {"marked box", 48, kFaceRow, kMark}})
        || Mismatch(pixels, std::vector<Probe>(std::begin(kMeters), std::end(kMeters))))
        return Failed(30, "the final frame");
    return 0;
}

TEST(SimpleControlsPageTest, TheSixControlsLoadTakeTheRemoteAndDrawTheirLooksInTheDirect3DMethod)
{
    EXPECT_EQ(RunChild([] { return RunPage(osmVMR9); }), 0);
}

TEST(SimpleControlsPageTest, TheSameFinalLooksInTheXcardMethodWithoutEffects)
{
    EXPECT_EQ(RunChild([] { return RunPage(osmXcard); }), 0);
}

} // namespace simple_controls_page_test
