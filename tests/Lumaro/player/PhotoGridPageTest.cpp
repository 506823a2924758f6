// A photo page on the build's control plug-in: a thumbnail grid grouped by album and a
// selector strip, both bound by the page script to a real browse of 300 imported
// pictures (small JPEGs the test writes) opened through the application object, and a
// menu of a style class whose items the page edits. Down held for two seconds of page
// time moves the focus by the accelerated steps, the focused cell's picture and
// highlight are drawn where the grid's geometry puts them, "more" opens the pane and
// Select presses "play"; the script hides and moves menu items and the frame shows them
// in the new order.
#include "DrawnPageHelpers.h"
#include "MusicTrackGenerator.h"
#include "PictureGenerator.h"
#include "idl/LumaroUIControls.h"
#include "idl/Vmsg.h"
#include "platform/gfx/ImageEncoder.h"
#include "platform/text/Utf.h"
#include "upnp/services/ContentLibraryHelpers.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace player_test;

namespace {

constexpr int kPictures = 300;
// The grid: 136 x 96 less an 8-pixel scroll strip, 32 x 24 cells, so four columns and
// four rows of a pitch of 24; 12-pixel album headers. An album of 20 pictures is a header
// and five full rows.
constexpr int kColumns = 4;
constexpr int kGridRowsPerAlbum = 1 + bench::kPicturesPerAlbum / kColumns;
constexpr LONG kRowsPerAlbum = 1 + bench::kPicturesPerAlbum;

// Picture n is painted in a colour of its own: each channel one of seven levels 32 apart,
// far from 0 and 255 where the skin's images lie.
std::uint32_t ColourOfPicture(int index)
{
    const auto level = [](int digit) { return static_cast<std::uint32_t>(32 + 32 * (digit % 7)); };
    return level(index) << 16 | level(index / 7) << 8 | level(index / 49);
}

// The picture a pixel shows, or -1.
int PictureOf(std::uint32_t pixel)
{
    int index = 0;
    int scale = 1;
    for (const int shift : {16, 8, 0}) {
        const int value = static_cast<int>((pixel >> shift) & 0xFF) - 32;
        const int digit = (value + 4) / 32;
        if (value < -4 || digit > 6 || std::abs(value - digit * 32) > 4)
            return -1;
        index += digit * scale;
        scale *= 7;
    }
    return index < kPictures ? index : -1;
}

bool WriteJpeg(const std::string& path, std::uint32_t rgb)
{
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, bench::kPictureWidth, bench::kPictureHeight);
    cairo_t* cairo = cairo_create(surface);
    cairo_set_source_rgb(cairo, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
    cairo_paint(cairo);
    cairo_destroy(cairo);
    cairo_surface_flush(surface);
    std::vector<std::uint8_t> bytes;
    const HRESULT hr = EncodeJpeg(surface, &bytes);
    cairo_surface_destroy(surface);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return SUCCEEDED(hr) && file.good();
}

// The menu's icons: one colour an item.
const std::map<std::uint32_t, std::string> kIconColours = {{0x0000FF, "music"},  {0xFFFF00, "pictures"},
                                                           {0x00FFFF, "videos"}, {0xFFFFFF, "radio"},
                                                           {0xFF00FF, "tv"},     {0xFFA500, "news"}};

// The page. The menu's class declares four items; the page's menu puts "tv" before
// "music" and "news" after "pictures", and deletes "radio". The script answers -1 with
// "focus|focused text|pressed button|grid rows|strip entries", and -2 by hiding
// "pictures" and moving "videos" to the top.
std::string GroupedPhotoPage(std::int64_t folder)
{
    const std::string browse = "lumaro.GetContainer('', '" + std::to_string(folder) + "', '*', ";
    return "<page xmlns:c='urn:schemas-kelo-com:ui:controls' focus-id='photos'>"
           "<style><controls><c:menu class='side' rowheight='16'>"
           "<item id='music' icon-nosel='blue.png' icon-sel='blue.png'>Music</item><item id='pictures' "
           "icon-nosel='yellow.png' icon-sel='yellow.png'>Pictures</item>"
           "<item id='videos' icon-nosel='cyan.png' icon-sel='cyan.png'>Videos</item><item id='radio' "
           "icon-nosel='white.png' icon-sel='white.png'>Radio</item>"
           "</c:menu></controls></style>"
           "<controls><c:thumbnail id='photos' pos='0,0' size='136,96' cellwidth='32' cellheight='24' scrollwidth='8' "
           "grouprowheight='12' margin-image='4,4,4,4' image-focus='focus.png'>"
           "<pane image-back='pane.png' margin-image='4,4,4,4'/>"
           "<button id='play'/><button id='delete'/></c:thumbnail>"
           "<c:menu id='menu' class='side' pos='136,0' size='24,96'>"
           "<item id='tv' before-id='music' icon-nosel='magenta.png' icon-sel='magenta.png'>TV</item>"
           "<item id='news' after-id='pictures' icon-nosel='orange.png' icon-sel='orange.png'>News</item><item "
           "id='radio' delete='yes'/>"
           "</c:menu>"
           "<c:selector id='strip' pos='0,96' size='160,24' cellwidth='24' cellpadmin='8'/></controls>"
           "<layout><group id='root' root='yes' size='160,120'><controlgroup id='all' size='160,120'>"
           "<control id='photos'/><control id='menu'/><control id='strip'/></controlgroup></group></layout>"
           "<behavior scriptlang='javascript'>function PhotoPage(){}\n"
           "PhotoPage.prototype = new baseClass();\n"
           "PhotoPage.prototype.InitPage = function(a, b, bag) {\n"
           "  var grid = page.GetControl('photos');\n"
           "  grid.SetGroupingProperties('upnp:album');\n"
           "  grid.BindData("
        + browse
        + "'+upnp:album', false), true, '');\n"
          "  grid.EnableButtons('play, delete');\n"
          "  page.GetControl('strip').BindData("
        + browse
        + "'', false));\n"
          "};\n"
          "PhotoPage.prototype.OnControlNotify = function(c, nc, p1, p2) {\n"
          "  if (nc == -2) {\n"
          "    var menu = page.GetControl('menu');\n"
          "    menu.CustomHideItem('pictures', true);\n"
          "    menu.MoveItem('videos', 0);\n"
          "    return 'moved';\n"
          "  }\n"
          "  if (nc != -1) return false;\n"
          "  var grid = page.GetControl('photos');\n"
          "  var focus = grid.GetSelectStateSelect();\n"
          "  return focus + '|' + grid.GetItemText(focus) + '|' + grid.GetPaneButtonPressed() + '|'\n"
          "    + grid.GetCount() + '|' + page.GetControl('strip').GetCount();\n"
          "};\n"
          "baseClass = PhotoPage;</behavior></page>\n";
}

class PhotoGridPageTest : public DrawnPageTest {
protected:
    void SetUp() override
    {
        DrawnPageTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const std::string pictures = scratch.File("pictures/");
        std::filesystem::create_directories(pictures);
        for (int index = 0; index < kPictures; ++index) {
            const bench::Picture picture = bench::MakePicture(index, Utf8ToWide(pictures));
            ASSERT_TRUE(WriteJpeg(WideToUtf8(picture.path), ColourOfPicture(index)));
        }
        MediaStore& store = services_test::ContentLibrary::Get().Store();
        const std::int64_t folder = bench::ImportStorageFolder(store, 0, L"Imported Pictures");
        ASSERT_GE(folder, 0);
        ASSERT_TRUE(bench::ImportPictures(store, folder, kPictures, Utf8ToWide(pictures)));
        // The focused cell lime, the pane red; the menu's icons.
        WriteSkinImages({{"focus.png", "lime"},
                         {"pane.png", "red"},
                         {"blue.png", "blue"},
                         {"yellow.png", "yellow"},
                         {"cyan.png", "cyan"},
                         {"white.png", "white"},
                         {"magenta.png", "magenta"},
                         {"orange.png", "orange"}});
        if (HasFatalFailure())
            return;
        StartDrawnPages(GroupedPhotoPage(folder));
    }

    struct Reported {
        LONG focus = -1;
        std::wstring text;
        std::wstring pressed;
        std::wstring rows;
        std::wstring entries;
    };
    Reported Read()
    {
        Reported reported;
        std::wistringstream fields(Report());
        std::wstring focus;
        std::getline(fields, focus, L'|');
        std::getline(fields, reported.text, L'|');
        std::getline(fields, reported.pressed, L'|');
        std::getline(fields, reported.rows, L'|');
        std::getline(fields, reported.entries, L'|');
        reported.focus = focus.empty() ? -1 : std::stol(focus);
        return reported;
    }

    // The grid row of an item row: an album is its header and five rows of four cells.
    static LONG GridRowOf(LONG row)
    {
        const LONG inAlbum = row % kRowsPerAlbum;
        return row / kRowsPerAlbum * kGridRowsPerAlbum + (inAlbum == 0 ? 0 : 1 + (inAlbum - 1) / kColumns);
    }

    // The menu's rows top down, by the colour of their icons.
    static std::vector<std::string> MenuRows(const std::vector<std::uint32_t>& pixels)
    {
        std::vector<std::string> rows;
        for (LONG top = 0; top + 16 <= 96; top += 16) {
            const std::uint32_t pixel = pixels[static_cast<std::size_t>((top + 8) * kFrameWidth + 148)];
            for (const auto& [rgb, id] : kIconColours) {
                if (Near(pixel, rgb))
                    rows.push_back(id);
            }
        }
        return rows;
    }
};

TEST_F(PhotoGridPageTest, HeldDownAcceleratesThePaneIsPressedAndTheMenuFollowsItsScript)
{
    // 300 pictures under 15 albums, each album a header row; the strip lists them all.
    ASSERT_TRUE(host->RunUntil([&] { return ReportHere().ends_with(L"|315|300"); })) << Report();
    const LONG start = Read().focus;
    ASSERT_EQ(GridRowOf(start), 0);

    // Down held for 2 s of page time, the remote repeating every 100 ms: one row a step
    // for 3 x 4 repeats, then 2, 2, 5, 5, 5 and 10 rows, the headers counting as rows.
    std::vector<LONG> steps;
    LONG row = GridRowOf(start);
    for (int repeat = 0; repeat < 20; ++repeat) {
        ASSERT_TRUE(Remote(vmsgDown));
        host->Run([&] {
            LONG code = 0;
            engine->Tick(Device().device.Get(), 100, &code);
        });
        const LONG now = GridRowOf(Read().focus);
        steps.push_back(now - row);
        row = now;
    }
    EXPECT_EQ(steps, (std::vector<LONG>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 5, 5, 5, 10, 10, 10}));
    // Grid row 61: album 10's first row of cells, in the first column.
    const Reported held = Read();
    EXPECT_EQ(held.focus, 10 * kRowsPerAlbum + 1);
    ASSERT_TRUE(held.text.starts_with(L"Picture ")) << held.text;
    const int picture = std::stoi(held.text.substr(8));

    // The focus row lies at 10 x 132 + 12 = 1332 in the content, kept in view at the
    // bottom of the 96-pixel view (offset 1260): the cell at 0,72, 32 x 24, lime (the
    // stretched highlight fades over its outer two pixels), its picture inside the
    // 4-pixel image margins.
    const std::vector<std::uint32_t> frame =
        FrameShowing({ColourOfPicture(picture), 0x00FF00, ColourOfPicture(0), ColourOfPicture(1), ColourOfPicture(2),
                      ColourOfPicture(3), ColourOfPicture(4)});
    EXPECT_EQ(BoxOf(frame, ColourOfPicture(picture)), "4,76 27,91");
    EXPECT_EQ(BoxOf(frame, 0x00FF00), "2,74 29,93");
    // The strip shows the browse's first pictures, five cells of 24 with 8-pixel gaps.
    std::set<int> stripPictures;
    for (LONG y = 96; y < kFrameHeight; ++y) {
        for (LONG x = 0; x < kFrameWidth; ++x) {
            if (const int shown = PictureOf(frame[static_cast<std::size_t>(y * kFrameWidth + x)]); shown >= 0)
                stripPictures.insert(shown);
        }
    }
    EXPECT_EQ(stripPictures, (std::set<int>{0, 1, 2, 3, 4}));
    // The menu: the class's items as the page edited them.
    EXPECT_EQ(MenuRows(FrameShowing({0xFF00FF, 0x0000FF, 0xFFFF00, 0xFFA500, 0x00FFFF})),
              (std::vector<std::string>{"tv", "music", "pictures", "news", "videos"}));

    // "more" opens the pane over the focused cell (its stretched background fading as
    // the highlight's does); Select presses its first button.
    ASSERT_TRUE(Remote(vmsgMore));
    EXPECT_EQ(BoxOf(FrameShowing(0xFF0000), 0xFF0000), "2,74 29,93");
    ASSERT_TRUE(Remote(vmsgSelect));
    const Reported pressed = Read();
    EXPECT_EQ(pressed.pressed, L"play");
    EXPECT_EQ(pressed.focus, held.focus);

    // The script hides "pictures" and moves "videos" to the top.
    EXPECT_EQ(Report(-2), L"moved");
    EXPECT_EQ(MenuRows(FrameShowing(0xFFA500)), (std::vector<std::string>{"videos", "tv", "music", "news"}));
}

} // namespace
