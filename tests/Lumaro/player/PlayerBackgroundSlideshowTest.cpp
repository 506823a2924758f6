// A slideshow behind music on the real player: the music keeps playing while pictures
// are shown, the transport reaches both, stopping the show leaves the music playing and
// stopping the player ends both.
#include "Lumaro/player/PlayerEvents.h"
#include "PlayerPlaybackHelpers.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"

#include <algorithm>

using namespace player_test;

namespace {

class PlayerBackgroundSlideshowTest : public PlaybackTest {
protected:
    // Two pictures of the library, each an ffmpeg-made file in the scratch folder.
    ComPtr<ItemSinkList> Pictures()
    {
        std::vector<ComPtr<ISearchResultItem>> items;
        for (const wchar_t* title : {L"Shore", L"Cliff"}) {
            const std::string path = scratch.File(WideToUtf8(title) + ".png");
            EXPECT_TRUE(test_support::RunFfmpeg("-y -f lavfi -i color=c=red:s=32x24 -frames:v 1 " + path));
            items.push_back(
                ItemOf(AddItem(L"object.item.imageItem.photo", title, Utf8ToWide(path), L"http-get:*:image/png:*")));
        }
        return MakeComObject<ItemSinkList>(std::move(items));
    }

    // What the pages read of the player: a show runs, it runs behind the music, the
    // player plays and it is paused.
    struct State {
        bool slideshow = false;
        bool background = false;
        bool playing = false;
        bool paused = false;
        bool operator==(const State&) const = default;
    };

    State Read()
    {
        State state;
        host->Run([&] {
            VARIANT_BOOL flag = VARIANT_FALSE;
            player->get_slideshow(&flag);
            state.slideshow = flag != VARIANT_FALSE;
            player->get_backgroundslideshow(&flag);
            state.background = flag != VARIANT_FALSE;
            player->get_playing(&flag);
            state.playing = flag != VARIANT_FALSE;
            player->get_paused(&flag);
            state.paused = flag != VARIANT_FALSE;
        });
        return state;
    }

    void ShowBehindMusic(IDispatch* pictures)
    {
        host->Run([&] {
            EXPECT_EQ(player->ShowPictures(pictures, 0, VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE, VARIANT_TRUE),
                      S_OK);
        });
    }

    bool Fired(const wchar_t* name)
    {
        const std::vector<std::wstring> events = Events();
        return std::find(events.begin(), events.end(), name) != events.end();
    }
};

TEST_F(PlayerBackgroundSlideshowTest, TheMusicPlaysOnBehindThePicturesAndTheTransportReachesBoth)
{
    MakeTone("gate.mp3", 30);
    ComPtr<ISearchResultItem> track = host->Item(L"Gate");
    ASSERT_TRUE(track);
    CallScript(L"play", {Variant(static_cast<IDispatch*>(track.Get()))});
    ASSERT_EQ(Read(), (State{false, false, true, false}));
    const ComPtr<ItemSinkList> pictures = Pictures();

    ForgetEvents();
    ShowBehindMusic(pictures.Get());
    EXPECT_TRUE(Fired(PlayerEvent::kStartSlideshow));
    EXPECT_EQ(Read(), (State{true, true, true, false})) << "the music is not stopped for the pictures";

    // Each step: the transport call, what the pages read afterwards, and an event the
    // slideshow fires for it at once.
    struct Step {
        const char* name;
        HRESULT (PlayerObject::*call)();
        State after;
        const wchar_t* event;
    };
    const Step steps[] = {
        {"pause: the show and the music", &PlayerObject::Pause, {true, true, true, true}, PlayerEvent::kPause},
        {"resume: the show and the music", &PlayerObject::Resume, {true, true, true, false}, PlayerEvent::kResume},
        {"stop the show: the music plays on",
         &PlayerObject::StopSlideShow,
         {false, false, true, false},
         PlayerEvent::kStopSlideshow},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ForgetEvents();
        host->Run([&] { EXPECT_EQ(((*player).*step.call)(), S_OK); });
        EXPECT_TRUE(Fired(step.event));
        EXPECT_EQ(Read(), step.after);
    }

    // Stopping the player ends a show behind the music and the music with it.
    ShowBehindMusic(pictures.Get());
    ASSERT_EQ(Read(), (State{true, true, true, false}));
    ForgetEvents();
    host->Run([&] { EXPECT_EQ(player->Stop(VARIANT_FALSE), S_OK); });
    EXPECT_TRUE(Fired(PlayerEvent::kStopSlideshow));
    EXPECT_EQ(Read(), (State{false, false, false, false}));
}

} // namespace
