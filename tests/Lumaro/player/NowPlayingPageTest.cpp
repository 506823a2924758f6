// The playing item on a page of the build's control plug-in, with the real player as the
// frame's player host: a list and a selector strip bound by the page script to a search
// of the library's three songs of one artist. The remote's Play queues the list; the row
// of the song that plays carries the playing mark where the frame draws it, the mark
// follows the player to the next song, and the strip's ShowNowPlaying takes its focus to
// that song.
#include "DrawnPageHelpers.h"
#include "Lumaro/player/PlayerEvents.h"
#include "idl/Vmsg.h"
#include "upnp/manager/ManagerTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace player_test;

namespace {

constexpr std::uint32_t kPlayingColour = 0x00FF00;

// Rows of 20 pixels; the playing mark fills the right-hand 16 pixels of its row.
std::string NowPlayingPage()
{
    const std::string search = "lumaro.Search('upnp:class derivedfrom \"object.item.audioItem\" and upnp:artist = "
                               "\"B\"', '*', '+dc:title', false, false, false, null)";
    return "<page xmlns:c='urn:schemas-kelo-com:ui:controls' focus-id='songs'>"
           "<controls><c:list id='songs' pos='0,0' size='160,60' rowheight='20' scrollwidth='8' "
           "image-nowplaying='lime.png' image-loading='blue.png' margin-nowplaying='136,0,0,0'/>"
           "<c:selector id='strip' pos='0,96' size='160,24' cellwidth='24' cellpadmin='8'/></controls>"
           "<layout><group id='root' root='yes' size='160,120'><controlgroup id='all' size='160,120'>"
           "<control id='songs'/><control id='strip'/></controlgroup></group></layout>"
           "<behavior scriptlang='javascript'>function SongsPage(){}\n"
           "SongsPage.prototype = new baseClass();\n"
           "SongsPage.prototype.InitPage = function(a, b, bag) {\n"
           "  page.GetControl('songs').BindData("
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
    // The row (0, 1, 2) whose playing mark the frame shows once it shows one in a row, -1
    // when none shows within the time.
    int MarkedRow(int wanted)
    {
        int row = -1;
        host->RunUntil(
            [&] {
                LONG code = 0;
                engine->Tick(Device().device.Get(), 66, &code);
                const std::vector<std::uint32_t> pixels =
                    page_harness::RenderInterface(*engine, Device().device.Get(), kFrameWidth, kFrameHeight);
                row = -1;
                for (LONG y = 0; y < 60 && row < 0 && !pixels.empty(); ++y) {
                    if (Near(pixels[static_cast<std::size_t>(y * kFrameWidth + 144)], kPlayingColour))
                        row = static_cast<int>(y / 20);
                }
                return row == wanted;
            },
            std::chrono::seconds(10));
        return row;
    }
};

TEST_F(NowPlayingPageTest, ThePlayingSongsRowCarriesTheMarkAndTheStripShowsIt)
{
    for (const char* file : {"frost.mp3", "gate.mp3", "wall.mp3"})
        MakeTone(file, 6);
    WriteSkinImages({{"lime.png", "lime"}, {"blue.png", "blue"}});
    pageFrame.playerHost = player.get();
    StartDrawnPages(NowPlayingPage());
    // Before anything plays no row is marked.
    EXPECT_EQ(MarkedRow(-1), -1);

    // The press and the wait for the song's start are one call on the interface thread:
    // the queue's start stops the engine there.
    LONG handled = 0;
    LONG code = 0;
    host->Run([&] {
        engine->OnCommand(vmsgPlay, &handled, &code);
        EXPECT_TRUE(manager_test::PumpUntil(
            [&] {
                return std::find(frame.events.begin(), frame.events.end(), PlayerEvent::kStartPlayAudio)
                    != frame.events.end();
            },
            std::chrono::seconds(30)));
    });
    ASSERT_NE(handled, 0);
    // The list is in title order, as the queue: the first song plays first.
    EXPECT_EQ(MarkedRow(0), 0);

    host->Run([&] { EXPECT_EQ(player->Next(), S_OK); });
    EXPECT_EQ(MarkedRow(1), 1);
    EXPECT_EQ(Report(), L"1");

    host->Run([&] { EXPECT_EQ(player->Stop(VARIANT_FALSE), S_OK); });
    EXPECT_EQ(MarkedRow(-1), -1);
}

} // namespace
