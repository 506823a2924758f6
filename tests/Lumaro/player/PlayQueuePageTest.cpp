// The queue from a page: the page binds a list control of the build's plug-in to a search
// of the library's three songs of one artist, and the remote's Play hands the control to
// `player.QueueList`. The songs play one after the other on SDL's disk driver in the
// list's order, and "player.fullstop" follows the last.
#include "Lumaro/player/PlayerEvents.h"
#include "PlayerPageHelpers.h"
#include "idl/Vmsg.h"
#include "platform/com/Bstr.h"
#include "platform/text/Utf.h"
#include "upnp/manager/ManagerTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

using namespace player_test;

namespace {

std::string SongsPage()
{
    return "<page xmlns:c='urn:schemas-kelo-com:ui:controls' focus-id='songs'>"
           "<controls><c:list id='songs' pos='0,0' size='160,120' rowheight='20'/></controls>"
           "<layout><group id='root' root='yes' size='160,120'><controlgroup id='column' size='160,120'>"
           "<control id='songs'/></controlgroup></group></layout>"
           "<behavior scriptlang='javascript'>function SongsPage(){}\n"
           "SongsPage.prototype = new baseClass();\n"
           "SongsPage.prototype.InitPage = function(a, b, bag) {\n"
           "  page.GetControl('songs').BindData(lumaro.Search("
           "'upnp:class derivedfrom \"object.item.audioItem\" and upnp:artist = \"B\"', '*', '+dc:title',"
           " false, false, false, null), false, '');\n"
           "};\n"
           "SongsPage.prototype.OnMessage = function(vmsg) {\n"
           "  if (vmsg == "
        + std::to_string(vmsgPlay)
        + ") { player.QueueList(page.GetControl('songs')); return true; }\n"
          "  return false;\n"
          "};\n"
          "baseClass = SongsPage;</behavior></page>\n";
}

class PlayQueuePageTest : public PageTest {};

TEST_F(PlayQueuePageTest, AListControlBoundToASearchPlaysItsSongsInOrder)
{
    // The artist's three songs, made playable.
    for (const char* file : {"frost.mp3", "gate.mp3", "wall.mp3"})
        MakeTone(file, 2);
    StartPages(SongsPage());
    std::vector<std::string> starts;
    host->Run([&] {
        frame.onEvent = [&](const std::wstring& name) {
            if (name != PlayerEvent::kPrePlay)
                return;
            Bstr res;
            player->get_res(&res);
            starts.push_back(std::filesystem::path(res.view()).filename().string());
        };
    });
    ForgetEvents();
    // The press and the wait are one call on the interface thread: a wait sent from here
    // while that thread stops the engine for the queue's start would run inside that stop.
    LONG handled = 0;
    LONG code = 0;
    bool ended = false;
    host->Run([&] {
        engine->Input().OnCommand(vmsgPlay, &handled, &code);
        // The queue's first full stop is the one that made room for it; the last follows
        // the third song.
        ended = manager_test::PumpUntil(
            [&] {
                return starts.size() == 3 && !frame.events.empty() && frame.events.back() == PlayerEvent::kFullStop;
            },
            std::chrono::seconds(60));
    });
    ASSERT_NE(handled, 0);
    host->Run([&] { frame.onEvent = nullptr; });
    if (!ended) {
        for (const std::wstring& event : Events())
            ADD_FAILURE() << WideToUtf8(event);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(starts, (std::vector<std::string>{"frost.mp3", "gate.mp3", "wall.mp3"}));
    const std::vector<std::wstring> events = Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), std::wstring(PlayerEvent::kAddedToPlayQueue)), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), std::wstring(PlayerEvent::kStartPlayAudio)), 3);
    EXPECT_EQ(events.back(), PlayerEvent::kFullStop);
}

} // namespace
