// A load that hangs, cancelled from the remote: a start hands the page engine the
// player's abort as its cancellable wait, so that the remote's Stop or Back ends a load
// whose server never answers long before the source would give up (10 s), the page in
// front is offered neither meanwhile, and the start ends as an aborted one: no start
// event, no failure, the player stopped. A page script's own Stop during a start leaves
// the start alone.
#include "HostileServerHelpers.h"
#include "PlayerPageHelpers.h"
#include "idl/Vmsg.h"
#include "platform/text/Utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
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
            EXPECT_TRUE(engine->Input().PageInputOpen());
        });
    }
}

// The page stops the player as soon as it hears that an item is being started, and
// writes to its text "seen" whether the player said it was starting and that the Stop
// answered without an error (a failing call throws in the script).
constexpr char kStoppingPage[] = "<page xmlns:c='urn:schemas-kelo-com:ui:controls'>"
                                 "<controls><c:text id='seen' pos='0,0' size='160,20'/></controls>"
                                 "<layout><group id='root' root='yes' size='160,120'><controlgroup id='box' "
                                 "size='160,20'><control id='seen'/></controlgroup></group></layout>"
                                 "<behavior scriptlang='javascript'>function Stopper(){}\n"
                                 "Stopper.prototype = new baseClass();\n"
                                 "Stopper.prototype.OnEvent = function(name) {\n"
                                 "  if (name != 'player.preplay') return;\n"
                                 "  var starting = player.startingplay;\n"
                                 "  player.Stop(false);\n"
                                 "  page.GetControl('seen').SetText(starting ? 'stopped while starting' : 'stopped');\n"
                                 "};\n"
                                 "baseClass = Stopper;</behavior></page>\n";

TEST_F(LoadCancelPageTest, APageScriptsStopDuringAStartLeavesItToPlayWhileTheRemotesStopCancelsIt)
{
    const std::wstring tone = Utf8ToWide(Tone("tone.mp3", 30));
    ASSERT_NO_FATAL_FAILURE(StartPages(kStoppingPage));
    // Whether the remote's Stop comes during the next start, and whether the engine took it.
    struct RemoteStop {
        bool armed = false;
        bool taken = false;
    };
    const auto remote = std::make_shared<RemoteStop>();
    host->Run([&] {
        frame.onEvent = [this](const std::wstring& name) {
            if (engine)
                engine->Script().FireUpdateEvent(Bstr(name).Get());
        };
        // The remote's Stop arrives once the start has handed the engine its abort, as it
        // does while the open runs.
        frame.onBeginBusy = [this, remote](LoadingAbort* abort, LONG count) {
            engine->Waits().BeginBusy(abort, count != 0);
            if (remote->armed) {
                LONG handled = 0;
                LONG code = 0;
                engine->Input().OnCommand(vmsgStop, &handled, &code);
                remote->taken = handled != 0;
            }
        };
    });
    const struct {
        const char* what;
        bool remoteStops;
        bool plays;
    } cases[] = {
        {"the page script's Stop alone", false, true},
        {"the page script's Stop, then the remote's", true, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        ComPtr<ISearchResultItem> track = ItemOf(AddItem(
            L"object.item.audioItem.musicTrack", Utf8ToWide(each.what).c_str(), tone, L"http-get:*:audio/mpeg:*"));
        ASSERT_TRUE(track);
        host->Run([&] {
            // The track of the case before ends here, not during the start.
            EXPECT_EQ(player->Stop(VARIANT_FALSE), S_OK);
            ComPtr<ILumaroText> seen;
            ASSERT_TRUE(SUCCEEDED(Control(L"seen").As(&seen)));
            seen->SetText(Bstr(L"").Get());
            remote->armed = each.remoteStops;
            remote->taken = false;
        });
        ForgetEvents();

        // The play call answers no error either way: a cancelled start is no failure.
        const Variant answer = CallScript(L"play", {Variant(static_cast<IDispatch*>(track.Get()))});
        EXPECT_EQ(answer.vt, VT_I4);
        EXPECT_EQ(answer.lVal, 0);

        const std::vector<std::wstring> events = Events();
        host->Run([&] {
            EXPECT_EQ(TextOf(L"seen"), L"stopped while starting");
            EXPECT_EQ(remote->taken, each.remoteStops);
            VARIANT_BOOL starting = VARIANT_TRUE;
            VARIANT_BOOL playing = each.plays ? VARIANT_FALSE : VARIANT_TRUE;
            EXPECT_EQ(player->get_startingplay(&starting), S_OK);
            EXPECT_EQ(player->get_playing(&playing), S_OK);
            EXPECT_EQ(starting, VARIANT_FALSE);
            EXPECT_EQ(playing, each.plays ? VARIANT_TRUE : VARIANT_FALSE);
            EXPECT_TRUE(engine->Input().PageInputOpen());
        });
        EXPECT_EQ(std::count(events.begin(), events.end(), L"player.startplayaudio"), each.plays ? 1 : 0)
            << ::testing::PrintToString(events);
        EXPECT_EQ(std::count(events.begin(), events.end(), L"player.fullstop"), each.plays ? 0 : 1)
            << ::testing::PrintToString(events);
        EXPECT_EQ(std::count(events.begin(), events.end(), L"player.playbackfailure"), 0)
            << ::testing::PrintToString(events);
    }
}

} // namespace
