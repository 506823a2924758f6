// The playing item on a page of the build's control plug-in, with the real player as the
// frame's player host: a list, a thumbnail grid and a selector strip bound by the page
// script to a search of the library's three songs of one artist. The remote's Play
// queues the list; the list row and the grid cell of the song that plays carry the
// playing mark where the frame draws them, the marks follow the player to the next song,
// and the strip's ShowNowPlaying takes its focus to that song.
#include "DrawnPageHelpers.h"
#include "Lumaro/player/PlayerEvents.h"
#include "idl/Vmsg.h"
#include "upnp/manager/ManagerTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

using namespace player_test;

namespace {

constexpr std::uint32_t kPlayingColour = 0x00FF00;

// List rows of 20 pixels, the playing mark in the right-hand 16 pixels of its row; grid
// cells of 40 x 36 pixels in one row below, the mark filling its cell.
std::string NowPlayingPage()
{
    const std::string search = "lumaro.Search('upnp:class derivedfrom \"object.item.audioItem\" and upnp:artist = "
                               "\"B\"', '*', '+dc:title', false, false, false, null)";
    return "<page xmlns:c='urn:schemas-kelo-com:ui:controls' focus-id='songs'>"
           "<controls><c:list id='songs' pos='0,0' size='160,60' rowheight='20' scrollwidth='8' "
           "image-nowplaying='lime.png' image-loading='blue.png' margin-nowplaying='136,0,0,0'/>"
           "<c:thumbnail id='grid' pos='0,60' size='160,36' cellwidth='40' cellheight='36' scrollwidth='8' "
           "image-nowplaying='lime.png' image-loading='blue.png'/>"
           "<c:selector id='strip' pos='0,96' size='160,24' cellwidth='24' cellpadmin='8'/></controls>"
           "<layout><group id='root' root='yes' size='160,120'><controlgroup id='all' size='160,120'>"
           "<control id='songs'/><control id='grid'/><control id='strip'/></controlgroup></group></layout>"
           "<behavior scriptlang='javascript'>function SongsPage(){}\n"
           "SongsPage.prototype = new baseClass();\n"
           "SongsPage.prototype.InitPage = function(a, b, bag) {\n"
           "  page.GetControl('songs').BindData("
        + search
        + ", false, '');\n"
          "  page.GetControl('grid').BindData("
        + search
        + ", false, '');\n"
          "  page.GetControl('strip').BindData("
        + search
        + ");\n"
          "};\n"
          "SongsPage.prototype.OnMessage = function(vmsg) {\n"
          "  if (vmsg == "
        + std::to_string(vmsgPlay)
        + ") { player.QueueList(page.GetControl('songs')); return true; }\n"
          "  return false;\n"
          "};\n"
          "SongsPage.prototype.OnControlNotify = function(c, nc, p1, p2) {\n"
          "  if (nc != -1) return false;\n"
          "  var strip = page.GetControl('strip');\n"
          "  strip.ShowNowPlaying();\n"
          "  return '' + strip.GetSelectStateSelect();\n"
          "};\n"
          "baseClass = SongsPage;</behavior></page>\n";
}

class NowPlayingPageTest : public DrawnPageTest {
protected:
    // The songs (0, 1, 2; -1 for none) whose list row and whose grid cell show the playing
    // mark, once both are the wanted one, else as the last frame of ten seconds shows them.
    std::pair<int, int> Marked(int wanted)
    {
        std::pair<int, int> marked{-1, -1};
        host->RunUntil(
            [&] {
                LONG code = 0;
                engine->Tick(Device().device.Get(), 66, &code);
                const std::vector<std::uint32_t> pixels =
                    page_harness::RenderInterface(*engine, Device().device.Get(), kFrameWidth, kFrameHeight);
                const auto lime = [&](LONG x, LONG y) {
                    return !pixels.empty()
                        && Near(pixels[static_cast<std::size_t>(y * kFrameWidth + x)], kPlayingColour);
                };
                marked = {-1, -1};
                for (int song = 0; song < 3; ++song) {
                    if (lime(144, 10 + 20 * song))
                        marked.first = song;
                    if (lime(20 + 40 * song, 78))
                        marked.second = song;
                }
                return marked == std::pair{wanted, wanted};
            },
            std::chrono::seconds(10));
        return marked;
    }
};

TEST_F(NowPlayingPageTest, ThePlayingSongsRowAndCellCarryTheMarkAndTheStripShowsIt)
{
    for (const char* file : {"frost.mp3", "gate.mp3", "wall.mp3"})
        MakeTone(file, 6);
    WriteSkinImages({{"lime.png", "lime"}, {"blue.png", "blue"}});
    pageFrame.playerHost = player.get();
    StartDrawnPages(NowPlayingPage());
    // Before anything plays no song is marked.
    EXPECT_EQ(Marked(-1), (std::pair{-1, -1}));

    // The press and the wait for the song's start are one call on the interface thread:
    // the queue's start stops the engine there.
    LONG handled = 0;
    LONG code = 0;
    host->Run([&] {
        engine->Input().OnCommand(vmsgPlay, &handled, &code);
        EXPECT_TRUE(manager_test::PumpUntil(
            [&] {
                return std::find(frame.events.begin(), frame.events.end(), PlayerEvent::kStartPlayAudio)
                    != frame.events.end();
            },
            std::chrono::seconds(30)));
    });
    ASSERT_NE(handled, 0);
    // The list is in title order, as the queue: the first song plays first.
    EXPECT_EQ(Marked(0), (std::pair{0, 0}));

    host->Run([&] { EXPECT_EQ(player->Next(), S_OK); });
    EXPECT_EQ(Marked(1), (std::pair{1, 1}));
    EXPECT_EQ(Report(), L"1");

    host->Run([&] { EXPECT_EQ(player->Stop(VARIANT_FALSE), S_OK); });
    EXPECT_EQ(Marked(-1), (std::pair{-1, -1}));
}

} // namespace
