// A search page of the build's control plug-in, through the page harness on a display of
// its own: an edit box driving the on-screen keypad and filtering a list of titles that
// the page's script adds. The remote's digits compose a letter that the edit box commits
// after a second of page time, typed characters and text another program copied follow,
// and the page's script reads back every notification with the box's text and the
// list's filtered count; the frame shows the text and the caret inside the box.
#include "Lumaro/ui/OsdEngine.h"
#include "LumaroControls/ClipboardProgramHelpers.h"
#include "common/LumaroUIExtTypeLibrary.h"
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
#include <cstdio>
#include <string>

namespace search_page_test {

using namespace d3d_test;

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
// it keeps each notification as "<id> <code> <box text> <filtered rows>".
const char kSearchPage[] =
    "<page xmlns:c='urn:schemas-kelo-com:ui:controls' focus-id='search'><controls>"
    "<c:editbox id='search' pos='4,4' size='120,16' keyboard='pad' filter='titles' font='entry' "
    "font-caret='entry' margin='2,2,2,2'/>"
    "<c:list id='titles' pos='4,24' size='120,50' rowheight='10' font-nosel='row' font-focus='row'/>"
    "<c:keyboard id='pad' pos='4,78' size='120,14' visible='no'/></controls>"
    "<layout><group id='root' root='yes' size='128,96'><controlgroup id='column' size='128,96'>"
    "<control id='search'/><control id='titles'/><control id='pad'/></controlgroup></group></layout>"
    "<behavior scriptlang='javascript'>function Search(){}\n"
    "Search.prototype = new baseClass();\n"
    "Search.prototype.InitPage = function(a, b, bag) {\n"
    "  var titles = page.GetControl('titles');\n"
    "  for (var i = 0; i != 50; ++i)\n"
    "    titles.AddItem(i % 10 == 0 ? 'Sarmix ' + i : (i % 10 == 1 ? 'Sara ' + i : 'Song ' + i), '', '', 0, false, "
    "null);\n"
    "};\n"
    "Search.prototype.OnControlNotify = function(c, nc, p1, p2) {\n"
    "  var box = page.GetControl('search');\n"
    "  osd.GetPropertyBag('log').AddProperty('n', c.id + ' ' + nc + ' ' + box.GetText() + ' ' + "
    "page.GetControl('titles').GetFilteredCount());\n"
    "  return 0;\n"
    "};\n"
    "baseClass = Search;</behavior></page>\n";
const char kRootOnly[] = "<page><layout><group id='root' root='yes'/></layout></page>\n";

// The notifications the script kept, joined by "|", and forgets them.
std::string Notified(page_harness::PageHarness& harness)
{
    std::string joined;
    harness.Run([&] {
        ComPtr<ILumaroPropertyBag> bag;
        if (FAILED(harness.Engine().GetPropertyBag(Bstr(L"log").Get(), &bag)) || !bag)
            return;
        LONG count = 0;
        bag->Count(&count);
        for (LONG index = 0; index < count; ++index) {
            Variant value;
            bag->GetProperty(index, &value);
            joined += (index ? "|" : "") + WideToUtf8(value.vt == VT_BSTR ? BstrView(value.bstrVal) : L"?");
        }
        bag->RemoveAll();
    });
    return joined;
}

// Fails the child with the step's code after printing what the script kept.
int Unexpected(int code, const std::string& step, const std::string& notified)
{
    std::fprintf(stderr, "%s: %s\n", step.c_str(), notified.c_str());
    return Failed(code, step.c_str());
}

TEST(SearchPageTest, KeypadTypingAndPastedTextFilterTheScriptsTitlesAndTheScriptReadsThemBack)
{
    if (!test_support::OnXServer()) {
        const auto run = test_support::RunCurrentTestOnXServer();
        if (!run)
            GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb)";
        EXPECT_EQ(run->exitStatus, 0) << run->output << run->errors;
        return;
    }
    EXPECT_EQ(RunChild([] {
                  setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1);
                  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
                      return Failed(9, "video");
                  if (RegisterScriptEngine() != S_OK)
                      return Failed(10, "script engine");
                  RegisterLumaroUIExtTypeLibrary();
                  page_harness::PageHarness harness(kWidth, kHeight);
                  harness.WriteSkinFile("themes/default/classes.style", kSearchStyle);
                  harness.WriteSkinFile("themes/default/status.page", kRootOnly);
                  harness.WriteSkinFile("themes/default/main.page", kSearchPage);
                  const HRESULT started =
                      harness.Start(osmVMR9, L"default", [](OsdEngine&, OsdEngineStartValues& values) {
                          values.pluginFolder = Utf8ToWide(GetDefaultPluginFolder());
                      });
                  if (started != S_OK)
                      return Unexpected(12, "start", std::to_string(started));
                  harness.Run([&harness] { harness.Engine().ShowOSD(VARIANT_TRUE); });
                  harness.Tick(66);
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

                  // The box's white text and caret lie inside the box, with room to spare. The
                  // device is made only now: the display's clipboard stops answering this
                  // process once it exists.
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

} // namespace search_page_test
