// The default skin's videos before the real player: the videos page's grid takes a film
// of the library and OK plays it on the full-screen page, whose transport shows on the
// fast and slow play keys and goes five seconds after the last key, the film's subtitle
// kept above it meanwhile; those keys step the player through its rates and Play brings
// normal speed back. Back ends the film where it is, the library keeps that place, and
// the grid's details say where it was left.
#include "Lumaro/player/engine/EngineCommand.h"
#include "PlayerPageHelpers.h"
#include "idl/Vmsg.h"
#include "platform/com/Bstr.h"
#include "platform/dshow/installed/SubtitleFilter.h"
#include "platform/text/Utf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

using namespace player_test;

namespace {

// The player's speed states (GetPlaySpeed).
constexpr LONG kNormal = 0;
constexpr LONG kFastTwice = 2;
constexpr LONG kFastFourTimes = 3;
constexpr LONG kSlowHalf = 8;

class VideoPageTest : public PageTest {
protected:
    std::wstring CurrentPageNow()
    {
        std::wstring name;
        host->Run([&] { name = CurrentPage(); });
        return name;
    }

    // The player's events so far, for a failure's message.
    std::wstring EventList()
    {
        std::wstring list;
        for (const std::wstring& event : Events())
            list += event + L" ";
        return list;
    }

    LONG Speed()
    {
        LONG speed = -2;
        host->Run([&] { player->GetPlaySpeed(&speed); });
        return speed;
    }

    int ElapsedSeconds()
    {
        int seconds = -1;
        player->Engine().SendCommand(ecGetElapsed, reinterpret_cast<LONG_PTR>(&seconds));
        return seconds;
    }
};

TEST_F(VideoPageTest, TheFilmPlaysFullScreenItsKeysStepTheRatesAndBackKeepsItsPlace)
{
    // Long enough for the player to go on from 12 s (it does where five minutes are left).
    AddFilm(L"Harbour", 320);
    StartDefaultSkin();
    host->Run([&] {
        engine->Pages().Navigate(Bstr(L"videos.page").Get(), Variant(), Variant(), Variant(), VARIANT_FALSE, VARIANT_TRUE);
    });
    // The grid takes the focus with its first film.
    ASSERT_TRUE(TickUntil([&] { return CurrentPage() == L"videos.page" && !TextOf(L"details").empty(); },
                          std::chrono::seconds(60)));
    host->Run([&] { EXPECT_EQ(TextOf(L"details"), L"Length 5:20"); });

    ASSERT_TRUE(Remote(vmsgSelect));
    VARIANT_BOOL video = VARIANT_FALSE;
    ASSERT_TRUE(TickUntil(
        [&] { return CurrentPage() == L"video.page" && SUCCEEDED(player->get_playingvideo(&video)) && video; },
        std::chrono::seconds(60)))
        << "on " << WideToUtf8(CurrentPageNow()) << " after " << WideToUtf8(EventList());
    // The film alone: the transport waits for a key.
    host->Run([&] { EXPECT_FALSE(Shown(L"transport")); });

    // Each rate key steps the player and brings up the transport with its speed.
    const struct {
        LONG vmsg;
        LONG speed;
        const wchar_t* state;
    } steps[] = {{vmsgFastForward, kFastTwice, L"Fast forward 2×"},
                 {vmsgFastForward, kFastFourTimes, L"Fast forward 4×"},
                 {vmsgSlowForward, kSlowHalf, L"Slow motion ½×"},
                 {vmsgPlay, kNormal, L""}};
    // Page ticks since the last key.
    int ticks = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.vmsg);
        ASSERT_TRUE(Remote(step.vmsg));
        EXPECT_EQ(Speed(), step.speed);
        // The key may come while a script of the page waits for the player on the
        // interface thread (the film's start runs there between the test's calls); that
        // script then writes the rate it read before the key. The transport's next
        // refresh shows the rate the player has.
        ticks = 0;
        ASSERT_TRUE(TickUntil([&] { return TextOf(L"state") == step.state; }, std::chrono::seconds(60), &ticks));
        host->Run([&] {
            EXPECT_TRUE(Shown(L"transport"));
            EXPECT_EQ(TextOf(L"title"), L"Harbour");
        });
        // The film's subtitle keeps above the transport (150 of the page's 480 lines).
        EXPECT_FLOAT_EQ(CurrentSubtitleClearance(), 150.0f / 480);
    }
    // Five seconds of page time without a key: the transport goes, the film plays on.
    ASSERT_TRUE(TickUntil([&] { return !Shown(L"transport"); }, std::chrono::seconds(60), &ticks));
    EXPECT_GE(ticks * int(kTick), 4900);
    EXPECT_EQ(CurrentSubtitleClearance(), 0.0f);
    host->Run([&] { EXPECT_EQ(player->get_playingvideo(&video), S_OK); });
    EXPECT_EQ(video, VARIANT_TRUE);

    host->Run([&] { EXPECT_EQ(player->SetMediaTime(Bstr(L"").Get(), Bstr(L"00:00:12").Get()), S_OK); });
    ASSERT_TRUE(host->RunUntil([&] { return ElapsedSeconds() >= 12; }));
    // Back ends the film there and returns to the grid, which says where it was left.
    ASSERT_TRUE(Remote(vmsgBack));
    ASSERT_TRUE(TickUntil([&] { return CurrentPage() == L"videos.page" && TextOf(L"details") != L"Length 5:20"; },
                          std::chrono::seconds(60)));
    VARIANT_BOOL playing = VARIANT_TRUE;
    host->Run([&] {
        EXPECT_EQ(player->get_playing(&playing), S_OK);
        EXPECT_EQ(TextOf(L"details"), L"Length 5:20, left at 0:12");
    });
    EXPECT_EQ(playing, VARIANT_FALSE);
}

} // namespace
