// A load that hangs, cancelled from the remote: a start hands the page engine the
// player's abort as its cancellable wait, so that the remote's Stop or Back ends a load
// whose server never answers long before the source would give up (10 s), the page in
// front is offered neither meanwhile, and the start ends as an aborted one: no start
// event, no failure, the player stopped.
#include "HostileServerHelpers.h"
#include "PlayerPageHelpers.h"
#include "idl/Vmsg.h"
#include "platform/text/Utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace player_test;

namespace {

using Clock = std::chrono::steady_clock;

// The page adds every command it is offered to its text "seen".
constexpr char kRecordingPage[] = "<page xmlns:c='urn:schemas-kelo-com:ui:controls'>"
                                  "<controls><c:text id='seen' pos='0,0' size='160,20'/></controls>"
                                  "<layout><group id='root' root='yes' size='160,120'><controlgroup id='box' "
                                  "size='160,20'><control id='seen'/></controlgroup></group></layout>"
                                  "<behavior scriptlang='javascript'>function Recorder(){}\n"
                                  "Recorder.prototype = new baseClass();\n"
                                  "Recorder.prototype.OnMessage = function(vmsg) {\n"
                                  "  var seen = page.GetControl('seen');\n"
                                  "  seen.SetText(seen.GetText() + ' ' + vmsg);\n"
                                  "  return false;\n"
                                  "};\n"
                                  "baseClass = Recorder;</behavior></page>\n";

class LoadCancelPageTest : public PageTest {};

TEST_F(LoadCancelPageTest, StopOrBackFromTheRemoteEndsAStalledLoadAndThePageIsOfferedNeither)
{
    hostile_peer::StalledSocket stalled;
    ASSERT_NO_FATAL_FAILURE(StartPages(kRecordingPage));
    int starts = 0;
    for (const LONG vmsg : {vmsgStop, vmsgBack}) {
        SCOPED_TRACE(vmsg);
        const std::string path = "/" + std::to_string(vmsg) + ".mp3";
        ComPtr<ISearchResultItem> track = ItemOf(AddItem(L"object.item.audioItem.musicTrack", Utf8ToWide(path).c_str(),
                                                         Utf8ToWide(stalled.Url(path)), L"http-get:*:audio/mpeg:*"));
        ASSERT_TRUE(track);
        ++starts;
        ForgetEvents();

        // Once the source's request is held, the remote's command arrives through the UI
        // thread's messages while the start waits.
        std::atomic<bool> held{false};
        bool handled = false;
        Clock::time_point pressed{};
        std::thread remote([&] {
            const auto limit = Clock::now() + std::chrono::seconds(30);
            while (stalled.Accepted() < starts && Clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            held = stalled.Accepted() >= starts;
            pressed = Clock::now();
            handled = Remote(vmsg);
        });
        CallScript(L"play", {Variant(static_cast<IDispatch*>(track.Get()))});
        const Clock::time_point ended = Clock::now();
        remote.join();

        ASSERT_TRUE(held);
        EXPECT_TRUE(handled);
        EXPECT_LT(ended - pressed, std::chrono::seconds(5));
        const std::vector<std::wstring> events = Events();
        for (const wchar_t* started : {L"player.startplayvideo", L"player.startplayaudio", L"player.playbackfailure"})
            EXPECT_EQ(std::count(events.begin(), events.end(), started), 0) << WideToUtf8(started);
        EXPECT_EQ(std::count(events.begin(), events.end(), L"player.fullstop"), 1) << ::testing::PrintToString(events);
        host->Run([&] {
            VARIANT_BOOL playing = VARIANT_TRUE;
            EXPECT_EQ(player->get_playing(&playing), S_OK);
            EXPECT_EQ(playing, VARIANT_FALSE);
            EXPECT_EQ(TextOf(L"seen"), L"");
            EXPECT_TRUE(engine->PageInputOpen());
        });
    }
}

} // namespace
