// Playing library items for real through the page script: an MP3 and an H.264/AAC film
// start with their events, the sound reaches the output at the level the volume and the
// equalizer ask for, and the end of the stream stops the player or, with repeatsingle, plays the item
// again.
#include "Lumaro/player/engine/EngineCommand.h"
#include "PlayerPlaybackHelpers.h"
#include "platform/text/Utf.h"
#include "support/MonitorFolders.h"

#include <cmath>

using namespace player_test;

namespace {

class PlayerPlaybackTest : public PlaybackTest {
protected:
    ComPtr<ISearchResultItem> Track(const wchar_t* title)
    {
        ComPtr<ISearchResultItem> item = host->Item(title);
        EXPECT_TRUE(item) << title;
        return item;
    }
};

TEST_F(PlayerPlaybackTest, AnMp3PlaysAudiblyAtTheVolumeAskedForAndMuteSilencesIt)
{
    MakeTone("gate.mp3", 12);
    ComPtr<ISearchResultItem> track = Track(L"Gate");
    ASSERT_TRUE(track);
    CallScript(L"setVolume", {Variant(1000L)});
    ForgetEvents();
    CallScript(L"play", {Variant(static_cast<IDispatch*>(track.Get()))});
    EXPECT_EQ(Events(), (std::vector<std::wstring>{L"player.preplay", L"player.startplayaudio"}));

    const double full = LevelAfterChange();
    EXPECT_GT(full, 0.05);
    // The equalizer's preamplifier at -1 with flat bands passes a quarter of the level;
    // all gains back at 0 pass the sound untouched. The equalizer works ahead of the
    // renderer's buffer, so one more window passes before each level counts.
    CallScript(L"setEqualizerGain", {Variant(0L), Variant(-1.0)});
    LevelAfterChange();
    const double quarter = LevelAfterChange();
    ASSERT_GT(quarter, 0.0);
    EXPECT_NEAR(20.0 * std::log10(quarter / full), -12.0, 1.0);
    CallScript(L"setEqualizerGain", {Variant(0L), Variant(0.0)});
    LevelAfterChange();
    CallScript(L"setVolume", {Variant(500L)});
    const double half = LevelAfterChange();
    ASSERT_GT(half, 0.0);
    EXPECT_NEAR(20.0 * std::log10(half / full), -20.0, 1.0);
    CallScript(L"mute");
    EXPECT_LT(LevelAfterChange(), 1e-4);
    CallScript(L"stop");
}

TEST_F(PlayerPlaybackTest, AFilmStartsAsVideo)
{
    AddFilm(L"Harbour", 3);
    ComPtr<ISearchResultItem> film = Film();
    ASSERT_TRUE(film);
    ForgetEvents();
    CallScript(L"play", {Variant(static_cast<IDispatch*>(film.Get()))});
    EXPECT_EQ(Events(), (std::vector<std::wstring>{L"player.preplay", L"player.startplayvideo"}));
    VARIANT_BOOL video = VARIANT_FALSE;
    host->Run([&] { EXPECT_EQ(player->get_playingvideo(&video), S_OK); });
    EXPECT_EQ(video, VARIANT_TRUE);
    CallScript(L"stop");
}

TEST_F(PlayerPlaybackTest, TheEndOfTheStreamStopsThePlayerOrWithRepeatSinglePlaysTheItemAgain)
{
    MakeTone("wall.mp3", 1);
    ComPtr<ISearchResultItem> track = Track(L"Wall");
    ASSERT_TRUE(track);
    ForgetEvents();
    CallScript(L"play", {Variant(static_cast<IDispatch*>(track.Get()))});
    ASSERT_TRUE(RunUntilEvent(L"player.nonum"));
    std::vector<std::wstring> events = Events();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[2], L"player.stop");
    VARIANT_BOOL playing = VARIANT_TRUE;
    host->Run([&] { EXPECT_EQ(player->get_playing(&playing), S_OK); });
    EXPECT_EQ(playing, VARIANT_FALSE);

    // Repeated: the item ends a second time without the player stopping in between.
    ForgetEvents();
    CallScript(L"play", {Variant(static_cast<IDispatch*>(track.Get()))});
    CallScript(L"repeatSingle");
    ASSERT_TRUE(RunUntilEvent(L"player.stop", 2));
    events = Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), std::wstring(L"player.nonum")), 0);
    host->Run([&] { EXPECT_EQ(player->get_playing(&playing), S_OK); });
    EXPECT_EQ(playing, VARIANT_TRUE);
    CallScript(L"stop");
}

// The film's playback record: where it stopped, its plays and when it last started.
class PlayerResumeTest : public PlaybackTest {
protected:
    std::wstring Stored(const wchar_t* element)
    {
        return usage_test::StoredValue(PredefinedMediaData, udn + L":" + std::to_wstring(filmId), element);
    }
    int ElapsedSeconds()
    {
        int seconds = -1;
        player->Engine().SendCommand(ecGetElapsed, reinterpret_cast<LONG_PTR>(&seconds));
        return seconds;
    }
};

TEST_F(PlayerResumeTest, AFilmStoppedPastTwelveSecondsStartsThereNextTimeAndCountsThatPlay)
{
    // The graph resumes only where more than five minutes are left.
    AddFilm(L"Harbour", 320);
    ComPtr<ISearchResultItem> film = Film();
    ASSERT_TRUE(film);
    CallScript(L"play", {Variant(static_cast<IDispatch*>(film.Get()))});
    EXPECT_TRUE(monitor_test::WaitUntil([&] { return Stored(L"upnp:lmrplaycount") == L"1"; }));
    host->Run([&] { EXPECT_EQ(player->SetMediaTime(Bstr(L"").Get(), Bstr(L"00:00:12").Get()), S_OK); });
    // Stopped somewhere between 12 and 13 seconds: the whole seconds are kept.
    ASSERT_TRUE(host->RunUntil([&] { return ElapsedSeconds() >= 12; }));
    CallScript(L"stop");
    ASSERT_TRUE(monitor_test::WaitUntil([&] { return Stored(L"upnp:lmrresumetime") != L"(none)"; }));
    LONG resume = -1;
    host->Run([&] {
        ComPtr<ISearchResultItemData> data;
        ASSERT_EQ(host->App()->GetMediaData(film.Get(), VARIANT_FALSE, data.GetAddressOf()), S_OK);
        EXPECT_EQ(data->GetPropertyDurationValue(Bstr(L"upnp:lmrresumetime").Get(), &resume), S_OK);
    });
    EXPECT_EQ(resume, 12) << WideToUtf8(Stored(L"upnp:lmrresumetime"));

    ForgetEvents();
    CallScript(L"play", {Variant(static_cast<IDispatch*>(film.Get()))});
    EXPECT_EQ(Events(), (std::vector<std::wstring>{L"player.preplay", L"player.startplayvideo"}));
    Bstr now;
    host->Run([&] { EXPECT_EQ(player->GetCurrentMediaTime(&now), S_OK); });
    EXPECT_EQ(std::wstring(now.view().substr(0, 7)), L"00:00:1") << WideToUtf8(std::wstring(now.view()));
    EXPECT_GE(ElapsedSeconds(), 12);
    EXPECT_TRUE(monitor_test::WaitUntil([&] { return Stored(L"upnp:lmrplaycount") == L"2"; }))
        << WideToUtf8(Stored(L"upnp:lmrplaycount"));
    EXPECT_NE(Stored(L"upnp:lmrplaytime"), L"(none)");
    EXPECT_NE(Stored(L"upnp:lmrplaytime"), L"");

    // Playing the item again from its start is not another play.
    host->Run([&] { player->Engine().SendCommand(ecRestartItem); });
    host->Settle();
    EXPECT_EQ(Stored(L"upnp:lmrplaycount"), L"2");
    CallScript(L"stop");
}

} // namespace
