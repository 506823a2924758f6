// A list on a page of the build's control plug-in, bound by the page script to a real
// browse of the library: a folder of 200 imported tracks opened through the application
// object, grouped by album with the duration as a column. The remote moves the focus,
// types and opens the pane; the script reports what it saw. Then another process
// imports five more tracks into the folder, as the scanner does, and the rows follow the
// in-process server's change report without a new bind.
#include "DrawnPageHelpers.h"
#include "MusicTrackGenerator.h"
#include "idl/LumaroUIControls.h"
#include "idl/Vmsg.h"
#include "platform/text/Utf.h"
#include "support/ChildBody.h"
#include "support/ChildProcess.h"
#include "support/FontconfigLeaks.h"
#include "support/LibraryStore.h"
#include "upnp/services/ContentLibraryHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace player_test;

namespace {

constexpr int kBrowsedTracks = 200;
constexpr int kLaterTracks = 5;

// Imports the generated collection's tracks kBrowsedTracks and on (kLaterTracks of them)
// into the folder: arguments are the data folder and the folder's id.
const test_support::ChildBody kImportLaterTracks("import-later-tracks", [](const test_support::ChildArguments& args) {
    if (args.size() != 2)
        return ChildFailed;
    MediaStore* store = test_support::OpenLibrary(Utf8ToWide(args[0]));
    if (!store)
        return ChildFailed;
    const std::int64_t folder = std::stoll(args[1]);
    for (int index = kBrowsedTracks; index < kBrowsedTracks + kLaterTracks; ++index) {
        const std::unique_ptr<MediaObject> track = bench::MakeMusicTrackObject(bench::MakeMusicTrack(index));
        std::int64_t id = -1;
        if (FAILED(store->ImportDidl(folder, nullptr, track.get(), &id)))
            return ChildFailed;
    }
    return ChildOk;
});

// The fonts of the rows (white), the group titles (yellow) and the focused row's
// duration (cyan), from a mod of the skin.
const char kTrackFonts[] = "<style><fonts><font name='row' style='Arial,,400,,,10,#FFFFFFFF,#FF000000'/>"
                           "<font name='group' style='Arial,,400,,,10,#FFFFFF00,#FF000000'/>"
                           "<font name='duration' style='Arial,,400,,,10,#FF00FFFF,#FF000000'/></fonts></style>\n";

// The page: the list bound in InitPage, its notifications counted and their codes kept
// in order; a notification with the code -1 (which no control sends) answers the
// script's report, -2 the titles of the header rows and the focused row's text, -3 the
// codes.
std::string TrackPage(std::int64_t folder)
{
    return "<page xmlns:c='urn:schemas-kelo-com:ui:controls' focus-id='tracks'>"
           "<controls><c:list id='tracks' pos='0,0' size='160,120' rowheight='12' image-focus='focus.png' "
           "margin-text='16,0,0,0' font-nosel='row' font-focus='row' font-group='group'>"
           "<column margin-text='120,0,0,0' font-nosel='row' font-focus='duration'/><pane image-back='pane.png'/>"
           "<button id='play'/><button id='delete'/></c:list></controls>"
           "<layout><group id='root' root='yes' size='160,120'><controlgroup id='column' size='160,120'>"
           "<control id='tracks'/></controlgroup></group></layout>"
           "<behavior scriptlang='javascript'>var focusChanges = 0, totalChanges = 0, codes = '';\n"
           "function TrackPage(){}\n"
           "TrackPage.prototype = new baseClass();\n"
           "TrackPage.prototype.InitPage = function(a, b, bag) {\n"
           "  var list = page.GetControl('tracks');\n"
           "  list.SetGroupingProperties('upnp:album');\n"
           "  list.BindColumn(1, 'res@duration', '', 4);\n"
           "  list.BindData(lumaro.GetContainer('', '"
        + std::to_string(folder)
        + "', '*', '+upnp:album', false), true, '');\n"
          "  list.EnableButtons('play, delete');\n"
          "};\n"
          "TrackPage.prototype.OnControlNotify = function(c, nc, p1, p2) {\n"
          "  if (nc >= 0) codes += nc;\n"
          "  if (nc == -3) return codes;\n"
          "  if (nc == 0) focusChanges++;\n"
          "  if (nc == 1) totalChanges++;\n"
          "  var list = page.GetControl('tracks');\n"
          "  if (nc == -2) {\n"
          "    var headers = [];\n"
          "    for (var row = list.GetCount() - 1; row >= 0; row--)\n"
          "      if (list.GetDataIndex(row) == -1) headers.unshift(list.GetItemText(row));\n"
          "    return headers.join('|') + '; ' + list.GetItemText(list.GetSelectStateSelect());\n"
          "  }\n"
          "  if (nc != -1) return false;\n"
          "  return list.GetSelectStateSelect() + ' ' + focusChanges + ' ' + totalChanges + ' ['\n"
          "    + list.GetPaneButtonPressed() + '] ' + list.GetCount();\n"
          "};\n"
          "baseClass = TrackPage;</behavior></page>\n";
}

class LibraryListPageTest : public DrawnPageTest {
protected:
    // "Arial" is Liberation Sans.
    static void SetUpTestSuite() { setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1); }

    void SetUp() override
    {
        DrawnPageTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        MediaStore& store = services_test::ContentLibrary::Get().Store();
        folder = bench::ImportStorageFolder(store, 0, L"Imported Tracks");
        ASSERT_GE(folder, 0);
        ASSERT_TRUE(bench::ImportMusicTracks(store, folder, kBrowsedTracks));
        // The focused row lime, the pane red.
        WriteSkinImages({{"focus.png", "lime"}, {"pane.png", "red"}});
        if (HasFatalFailure())
            return;
        const std::string fonts = scratch.File("skin/mods/fonts/classes.style");
        std::filesystem::create_directories(std::filesystem::path(fonts).parent_path());
        std::ofstream(fonts, std::ios::binary) << kTrackFonts;
        StartDrawnPages(TrackPage(folder));
    }

    // Whether the box "x0,y0 x1,y1" is not empty and lies inside the rectangle.
    static bool Inside(const std::string& box, LONG left, LONG top, LONG right, LONG bottom)
    {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        return std::sscanf(box.c_str(), "%d,%d %d,%d", &x0, &y0, &x1, &y1) == 4 && x0 >= left && y0 >= top
            && x1 <= right && y1 <= bottom;
    }

    // The script's report, "focus focusChanges totalChanges [pressed button] rows", read
    // (code -1; code -2 gives "header|header|...; focused row's text", code -3 the codes
    // of the notifications so far).
    struct Reported {
        LONG focus = -1;
        int focusChanges = -1;
        int totalChanges = -1;
        std::wstring pressed;
        int rows = -1;
    };
    static Reported Parse(const std::wstring& report)
    {
        Reported reported;
        std::wistringstream words(report);
        std::wstring pressed;
        words >> reported.focus >> reported.focusChanges >> reported.totalChanges >> pressed >> reported.rows;
        if (pressed.size() >= 2)
            reported.pressed = pressed.substr(1, pressed.size() - 2);
        return reported;
    }

    std::int64_t folder = -1;
};

TEST_F(LibraryListPageTest, TheRemoteMovesThroughTheBrowsedTracksAndTheRowsFollowAnotherProcessesImport)
{
    // 200 tracks under the 12 album names of the generated collection, each album a
    // header row; every row inserted was counted as a total change.
    ASSERT_TRUE(host->RunUntil([&] { return ReportHere().ends_with(L" 212"); })) << Report();
    const Reported start = Parse(Report());
    EXPECT_EQ(start.focus, 0);
    EXPECT_EQ(start.totalChanges, kBrowsedTracks);

    // Each move notifies; 7 down and a page of 10 rows.
    for (int i = 0; i < 7; ++i)
        ASSERT_TRUE(Remote(vmsgDown));
    ASSERT_TRUE(Remote(vmsgPageDown));
    Reported now = Parse(Report());
    EXPECT_EQ(now.focus, 17);
    EXPECT_EQ(now.focusChanges, start.focusChanges + 8);
    // A typed letter and the digit key's letters move to the next match without notifying:
    // every title starts with "T", and the second quick 8 runs past "u" and "v" back to "t".
    LONG handled = 0;
    host->Run([&] { engine->Input().OnKey('t', &handled); });
    EXPECT_EQ(Parse(Report()).focus, 18);
    ASSERT_TRUE(Remote(vmsg8));
    ASSERT_TRUE(Remote(vmsg8));
    now = Parse(Report());
    EXPECT_EQ(now.focus, 20);
    EXPECT_EQ(now.focusChanges, start.focusChanges + 8);
    // The rows are grouped under the twelve album names in the browse's order; the focus
    // is on the last track of the first album, the next album's header below it.
    const std::wstring groups = Report(-2);
    EXPECT_EQ(groups.substr(0, groups.find(L"; ")),
              L"Album 0|Album 1|Album 10|Album 11|Album 2|Album 3|Album 4|"
              L"Album 5|Album 6|Album 7|Album 8|Album 9");
    EXPECT_TRUE(groups.substr(groups.find(L"; ") + 2).starts_with(L"Title ")) << groups;
    // The focused row is the ninth of the view (y 96 to 107), its picture drawn inside it;
    // "more" opens the pane over that row.
    EXPECT_EQ(BoxOf(FrameShowing(0x00FF00), 0x00FF00), "12,97 147,106");
    // Its duration drawn in the column (x 120 on), in the column's own font for the
    // focused row; the next album's title in the header row below it (y 108 to 119).
    const std::vector<std::uint32_t> rowsFrame = FrameShowing(0x00FFFF);
    EXPECT_TRUE(Inside(BoxOf(rowsFrame, 0x00FFFF), 120, 96, kFrameWidth - 1, 107)) << BoxOf(rowsFrame, 0x00FFFF);
    EXPECT_TRUE(Inside(BoxOf(rowsFrame, 0xFFFF00), 0, 108, kFrameWidth - 1, 119)) << BoxOf(rowsFrame, 0xFFFF00);
    ASSERT_TRUE(Remote(vmsgMore));
    const std::vector<std::uint32_t> paneFrame = FrameShowing(0xFF0000);
    EXPECT_EQ(BoxOf(paneFrame, 0xFF0000), "12,97 147,106");
    EXPECT_EQ(BoxOf(paneFrame, 0x00FF00), "");
    // Select on the pane's first button presses "play".
    ASSERT_TRUE(Remote(vmsgSelect));
    now = Parse(Report());
    EXPECT_EQ(now.pressed, L"play");
    EXPECT_EQ(now.focus, 20);

    // Five more tracks of "Album 8" from another process: the rows follow once the
    // in-process server reports the change, each a total change, without a new bind.
    const std::size_t codesBeforeImport = Report(-3).size();
    ASSERT_EQ(ChildOk,
              kImportLaterTracks.Run(
                  {WideToUtf8(services_test::ContentLibrary::Get().DataFolder()), std::to_string(folder)}));
    EXPECT_TRUE(host->RunUntil([&] { return ReportHere().ends_with(L" 217"); })) << Report();
    now = Parse(Report());
    EXPECT_EQ(now.totalChanges, kBrowsedTracks + kLaterTracks);
    EXPECT_EQ(now.focus, 20) << "the new rows lie below the focus";
    // The refresh that brings them reads the rows it had again (each asks the page for
    // its info, 2), which tells of a focus change (0) where it reads the focused row; an
    // insert asks for its info and tells of the total change (1), and of a focus change
    // just before that only when it lands above the focus: these land below it.
    const std::wstring codes = Report(-3).substr(codesBeforeImport);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), L'1'), kLaterTracks) << codes;
    EXPECT_EQ(codes.find(L"01"), std::wstring::npos) << codes;
}

} // namespace
