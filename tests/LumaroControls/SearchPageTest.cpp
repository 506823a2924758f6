// Pages of the build's control plug-ins, through the page harness: a search page and a
// help page.
//
// The search page, on a display of its own: an edit box driving the on-screen keypad and
// filtering a list of titles that the page's script adds. The remote's digits compose a
// letter that the edit box commits after a second of page time, typed characters and text
// another program copied follow, and the page's script reads back every notification with
// the box's text and the list's filtered count; a text below the list shows the count
// that its own script gives when the page's update event fires; the frame shows the text
// and the caret inside the box.
//
// The help page: a multiline text of 40 paragraphs pages down with the skin's scroll
// effect; a known line of its own colour stays put at the command and has moved by the
// page once the effect has run.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "LumaroControls/ClipboardProgramHelpers.h"
#include "LumaroControls/PageTestHelpers.h"
#include "common/LumaroUIExtTypeLibrary.h"
#include "idl/LumaroUIControls.h"
#include "idl/Vmsg.h"
#include "platform/com/Bstr.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/fs/KnownFolders.h"
#include "platform/script/ScriptEngine.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/OtherClipboardProgram.h"
#include "support/XServerRun.h"
#include "support/page_harness/PageHarness.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace search_page_test {

using namespace d3d_test;
using controls_test::Unexpected;

constexpr LONG kWidth = 128;
constexpr LONG kHeight = 96;
// The edit box: pos 4,4, size 120,16.
constexpr LONG kBoxLeft = 4;
constexpr LONG kBoxTop = 4;
constexpr LONG kBoxRight = 124;
constexpr LONG kBoxBottom = 20;

// White text in the box, green rows in the list.
const char kSearchStyle[] = "<style><fonts><font name='entry' style='DejaVu Sans,,400,,,9,#FFFFFFFF,#FF000000'/>"
                            "<font name='row' style='DejaVu Sans,,400,,,9,#FF00FF00,#FF000000'/></fonts></style>\n";
// The script adds 50 titles: every tenth a "Sarmix", the next a "Sara", the rest songs;
// it keeps each notification as "<id> <code> <box text> <filtered rows>" and the filtered
// rows for the text below the list, whose own script reads them.
const char kSearchPage[] =
    "<page xmlns:c='urn:schemas-kelo-com:ui:controls' focus-id='search'><controls>"
    "<c:editbox id='search' pos='4,4' size='120,16' keyboard='pad' filter='titles' font='entry' "
    "font-caret='entry' margin='2,2,2,2'/>"
    "<c:list id='titles' pos='4,24' size='120,50' rowheight='10' font-nosel='row' font-focus='row'/>"
    "<c:keyboard id='pad' pos='4,78' size='120,14' visible='no'/>"
    "<c:text id='found' pos='4,80' size='120,12' font1='row' scriptlang='javascript' update-event='filtered'>"
    "osd.Out(osd.GetPropertyBag('search').GetPropertyByName('found') + ' found')</c:text></controls>"
    "<layout><group id='root' root='yes' size='128,96'><controlgroup id='column' size='128,96'>"
    "<control id='search'/><control id='titles'/><control id='pad'/><control id='found'/></controlgroup></group>"
    "</layout>"
    "<behavior scriptlang='javascript'>function Search(){}\n"
    "Search.prototype = new baseClass();\n"
    "Search.prototype.InitPage = function(a, b, bag) {\n"
    "  var titles = page.GetControl('titles');\n"
    "  for (var i = 0; i != 50; ++i)\n"
    "    titles.AddItem(i % 10 == 0 ? 'Sarmix ' + i : (i % 10 == 1 ? 'Sara ' + i : 'Song ' + i), '', '', 0, false, "
    "null);\n"
    "  osd.GetPropertyBag('search').AddProperty('found', titles.GetFilteredCount());\n"
    "};\n"
    "Search.prototype.OnControlNotify = function(c, nc, p1, p2) {\n"
    "  var box = page.GetControl('search');\n"
    "  var found = page.GetControl('titles').GetFilteredCount();\n"
    "  osd.GetPropertyBag('log').AddProperty('n', c.id + ' ' + nc + ' ' + box.GetText() + ' ' + found);\n"
    "  osd.GetPropertyBag('search').SetPropertyByName('found', found);\n"
    "  return 0;\n"
    "};\n"
    "baseClass = Search;</behavior></page>\n";

// Writes the skin of the style and the main page, starts the engine on the build's
// plug-in folder and shows the interface. S_OK or the first failure.
HRESULT StartPage(page_harness::PageHarness& harness, const char* style, const std::string& page)
{
    harness.WriteSkinFile("themes/default/classes.style", style);
    harness.WriteSkinFile("themes/default/status.page", page_harness::kRootOnlyPage);
    harness.WriteSkinFile("themes/default/main.page", page);
    const HRESULT started = harness.Start(osmVMR9, L"default", [](OsdEngine&, OsdEngineStartValues& values) {
        values.pluginFolder = Utf8ToWide(GetDefaultPluginFolder());
    });
    if (started == S_OK) {
        harness.Run([&harness] { harness.Engine().ShowOSD(VARIANT_TRUE); });
        harness.Tick(66);
    }
    return started;
}

// The notifications the script kept, joined by "|", and forgets them.
std::string Notified(page_harness::PageHarness& harness)
{
    return controls_test::TakeScriptLog(harness, L"log");
}

// What the page's text control of that id shows, as its script gave it.
std::wstring Shown(page_harness::PageHarness& harness, const wchar_t* id)
{
    std::wstring shown;
    harness.Run([&] {
        const ComPtr<ILumaroControl> control = controls_test::CurrentPageControl(harness.Engine(), id);
        ComPtr<ILumaroText> text;
        Bstr first;
        if (control && SUCCEEDED(control->QueryInterface(ILumaroText::Iid, reinterpret_cast<void**>(&text)))
            && SUCCEEDED(text->GetSelectedText(&first)))
            shown = first.view();
    });
    return shown;
}

TEST(SearchPageTest, KeypadTypingAndPastedTextFilterTheScriptsTitlesAndTheScriptReadsThemBack)
{
    LUMARO_RUN_TEST_ON_X_SERVER();
    EXPECT_EQ(RunChild([] {
                  setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1);
                  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
                      return Failed(9, "video");
                  if (RegisterScriptEngine() != S_OK)
                      return Failed(10, "script engine");
                  RegisterLumaroUIExtTypeLibrary();
                  page_harness::PageHarness harness(kWidth, kHeight);
                  const HRESULT started = StartPage(harness, kSearchStyle, kSearchPage);
                  if (started != S_OK)
                      return Unexpected(12, "start", std::to_string(started));
                  Notified(harness);

                  // Four presses of 7 (p, q, r, s) only show the keypad; a second of page
                  // time without keys commits the s.
                  for (int press = 0; press < 4; ++press)
                      if (harness.Command(vmsg7) != 1)
                          return Failed(13, "digit");
                  std::string notified = Notified(harness);
                  if (notified != "search 6  50|search 6  50|search 6  50|search 6  50")
                      return Unexpected(14, "the keypad's letters are pending", notified);
                  harness.Tick(600);
                  if (!(notified = Notified(harness)).empty())
                      return Unexpected(15, "nothing committed before the second", notified);
                  harness.Tick(600);
                  if ((notified = Notified(harness)) != "titles 0 s 50|titles 1 s 50|search 8 s 50")
                      return Unexpected(16, "the commit", notified);

                  // Typed characters, then the text another program copied.
                  if (harness.Key('a') != 1 || harness.Key('r') != 1)
                      return Failed(17, "keys");
                  if ((notified = Notified(harness))
                      != "titles 0 sa 10|titles 1 sa 10|search 8 sa 10|titles 0 sar 10|titles 1 sar 10|search 8 sar 10")
                      return Unexpected(18, "typed characters", notified);
                  {
                      test_support::OtherClipboardProgram other(controls_test::CopyingProgram(), {"mix"});
                      if (!other.Offering())
                          return Failed(19, "the other program's clipboard");
                      if (harness.Command(vmsgPaste) != 1)
                          return Failed(20, "paste");
                      if (other.Finish() != 0)
                          return Failed(21, "the other program");
                  }
                  if ((notified = Notified(harness)) != "titles 0 sarmix 5|titles 1 sarmix 5|search 8 sarmix 5")
                      return Unexpected(22, "pasted text", notified);

                  // The count below the list is the script's answer of the first frame until
                  // the page's update event has the page's script engine evaluate it again.
                  if (Shown(harness, L"found") != L"50 found")
                      return Unexpected(26, "the count before the update event", WideToUtf8(Shown(harness, L"found")));
                  harness.Run([&harness] { harness.Engine().Script().FireUpdateEvent(Bstr(L"filtered").Get()); });
                  harness.Tick(66);
                  if (Shown(harness, L"found") != L"5 found")
                      return Unexpected(27, "the count after the update event", WideToUtf8(Shown(harness, L"found")));

                  // The box's white text and caret lie inside the box, with room to spare. The
                  // device is made only now: the test device unsets DISPLAY to get the
                  // surfaceless platform, and a copying program started after that finds no
                  // X server and keeps its text in a clipboard of its own.
                  if (!harness.Device())
                      return Failed(11, "device");
                  harness.Tick(66);
                  const std::vector<std::uint32_t> pixels = harness.Render();
                  if (pixels.size() != static_cast<std::size_t>(kWidth * kHeight))
                      return Failed(23, "render");
                  LONG rightmost = -1;
                  for (LONG y = 0; y < kHeight; ++y) {
                      for (LONG x = 0; x < kWidth; ++x) {
                          const std::uint32_t pixel = pixels[static_cast<std::size_t>(y * kWidth + x)];
                          if (Channel(pixel, 16) <= 0x80 || Channel(pixel, 0) <= 0x80)
                              continue;
                          if (x < kBoxLeft || x >= kBoxRight || y < kBoxTop || y >= kBoxBottom)
                              return Failed(24, "white ink outside the box");
                          rightmost = std::max(rightmost, x);
                      }
                  }
                  // "sarmix_" in 9-pixel type is far narrower than the box.
                  if (rightmost < kBoxLeft + 30 || rightmost > kBoxRight - 40)
                      return Failed(25, "the text and caret end inside the box");
                  return 0;
              }),
              0);
}

// The help page: white paragraphs, one red, and a scroll of 400 ms that eases without
// overshoot.
constexpr LONG kHelpTop = 4;
constexpr LONG kHelpHeight = 88;
constexpr int kParagraphs = 40;
constexpr int kMarkedParagraph = 5;
constexpr DWORD kScrollDuration = 400;
const char kHelpStyle[] = "<style><fonts><font name='help' style='DejaVu Sans,,400,,,9,#FFFFFFFF,#FF000000'/>"
                          "<font name='mark' style='DejaVu Sans,,400,,,9,#FFFF0000,#FF000000'/></fonts>"
                          "<effects xmlns:e='urn:schemas-kelo-com:ui:effects'>"
                          "<e:scroll id='pagescroll' duration='400'/></effects></style>\n";

// Capitals only, so that every line's ink stands apart from the next line's.
std::string HelpPage()
{
    std::string text;
    for (int paragraph = 0; paragraph < kParagraphs; ++paragraph)
        text += paragraph == kMarkedParagraph ? "&lt;f2&gt;MARKED LINE&lt;p&gt;&lt;f1&gt;" : "HELP TEXT&lt;p&gt;";
    return "<page xmlns:c='urn:schemas-kelo-com:ui:controls' focus-id='help'><controls>"
           "<c:text id='help' pos='4,4' size='120,88' multiline='yes' noscroll='no' font1='help' font2='mark' "
           "scroll-effect='pagescroll'>"
        + text
        + "</c:text></controls><layout><group id='root' root='yes' size='128,96'>"
          "<controlgroup id='column' size='128,96'><control id='help'/></controlgroup></group></layout>"
          "<behavior scriptlang='javascript'>function Help(){}\nHelp.prototype = new baseClass();\n"
          "baseClass = Help;</behavior></page>\n";
}

bool IsWhite(std::uint32_t pixel)
{
    return Channel(pixel, 8) > 0x80;
}

bool IsRed(std::uint32_t pixel)
{
    return Channel(pixel, 16) > 0x80 && Channel(pixel, 8) < 0x60;
}

// The rows where a line's ink of that colour starts, top down.
std::vector<LONG> InkTops(const std::vector<std::uint32_t>& pixels, bool (*colour)(std::uint32_t))
{
    std::vector<LONG> tops;
    bool above = false;
    for (LONG y = 0; y < kHeight && pixels.size() == static_cast<std::size_t>(kWidth * kHeight); ++y) {
        const auto row = pixels.begin() + y * kWidth;
        const bool inked = std::any_of(row, row + kWidth, colour);
        if (inked && !above)
            tops.push_back(y);
        above = inked;
    }
    return tops;
}

// The top of the red line's ink, or -1 when the frame shows no single red line.
LONG MarkedTop(const std::vector<std::uint32_t>& pixels)
{
    const std::vector<LONG> tops = InkTops(pixels, IsRed);
    return tops.size() == 1 ? tops[0] : -1;
}

TEST(HelpPageTest, AMultilineHelpTextPagesDownWithTheSkinsScrollEffect)
{
    EXPECT_EQ(RunChild([] {
                  setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1);
                  if (RegisterScriptEngine() != S_OK)
                      return Failed(9, "script engine");
                  RegisterLumaroUIExtTypeLibrary();
                  page_harness::PageHarness harness(kWidth, kHeight);
                  if (!harness.Device())
                      return Failed(10, "device");
                  if (StartPage(harness, kHelpStyle, HelpPage()) != S_OK)
                      return Failed(11, "start");
                  const std::vector<std::uint32_t> before = harness.Render();
                  // The lines' pitch from the white lines above the red one.
                  const std::vector<LONG> whiteTops = InkTops(before, IsWhite);
                  const LONG marked = MarkedTop(before);
                  if (whiteTops.size() < static_cast<std::size_t>(kMarkedParagraph) || whiteTops[0] < kHelpTop
                      || marked < 0)
                      return Failed(12, "the first lines on show");
                  const float pitch = static_cast<float>(whiteTops[kMarkedParagraph - 1] - whiteTops[0])
                      / static_cast<float>(kMarkedParagraph - 1);
                  // A page is the text's height less two lines.
                  const float page = static_cast<float>(kHelpHeight) - 2 * pitch;

                  // The text measures its lines at the first frame: before that it refused the
                  // focus the page offered at its start.
                  harness.Run([&harness] {
                      OsdEngine& engine = harness.Engine();
                      engine.Pages().StackEntry(engine.Pages().CurrentIndex())->page->SetFocus(L"help");
                  });
                  if (harness.Command(vmsgPageDown) != 1)
                      return Failed(13, "page down");
                  if (MarkedTop(harness.Render()) != marked)
                      return Failed(14, "the line moved at the command");
                  harness.Tick(kScrollDuration / 2);
                  const LONG halfway = MarkedTop(harness.Render());
                  if (halfway < 0 || halfway >= marked - page * 0.3f || halfway <= marked - page * 0.7f)
                      return Failed(15, "the line halfway through the effect");
                  harness.Tick(kScrollDuration / 2);
                  const LONG after = MarkedTop(harness.Render());
                  if (after < 0 || std::abs(static_cast<float>(marked - after) - page) > 1.0f)
                      return Failed(16, "the line moved by a page");
                  return 0;
              }),
              0);
}

} // namespace search_page_test
