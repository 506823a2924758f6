// The default skin's home page before the real player: its way back to what plays is
// there only while the player has something, and Select on it opens the page of what
// plays. Its first entry is where the demo start puts the focus, and the overscan
// settings keep its content off the screen's edges.
#include "Lumaro/settings/MainSettings.h"
#include "PlayerPageHelpers.h"
#include "idl/Vmsg.h"
#include "platform/text/Utf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>

using namespace player_test;

namespace {

using HomePageTest = PageTest;

TEST_F(HomePageTest, TheWayBackToWhatPlaysShowsWhileThePlayerHasSomething)
{
    const ComPtr<ISearchResultItem> song = ItemOf(AddItem(
        L"object.item.audioItem.musicTrack", L"Song", Utf8ToWide(Tone("song.mp3", 30)), L"http-get:*:audio/mpeg:*"));
    ASSERT_TRUE(song);
    StartDefaultSkin();
    ASSERT_TRUE(TickUntil([&] { return CurrentPage() == L"main.page"; }, std::chrono::seconds(60)));
    host->Run([&] { EXPECT_FALSE(Shown(L"nowplaying")); });

    // The demo start's focus step finds the menu's first entry.
    ASSERT_TRUE(Remote(vmsgDown));
    host->Run([&] {
        Page& page = *engine->Pages().StackEntry(std::size_t(engine->Pages().CurrentIndex()))->page;
        EXPECT_EQ(page.SetFocus(L"mainmenu"), S_OK);
        Bstr focused;
        page.GetFocus(&focused);
        EXPECT_EQ(focused.view(), L"mainmenu");
    });

    // In a maximized window the overscan settings move the page's content off the edges.
    host->Run([&] {
        const ComPtr<ILumaroControl> entry = Control(L"mainmenu");
        ASSERT_TRUE(entry);
        const auto place = [&] {
            LONG x = 0, y = 0;
            entry->get_x(&x);
            entry->get_y(&y);
            return std::pair(x, y);
        };
        const auto [x, y] = place();
        Settings::MainRecord& settings = Settings::MainProcessRecord();
        settings.overscanLeft = 12;
        settings.overscanTop = 8;
        engine->Input().SetMaximized(true);
        engine->ApplyScreenAspect();
        const auto [movedX, movedY] = place();
        settings.overscanLeft = settings.overscanTop = 0;
        engine->Input().SetMaximized(false);
        engine->ApplyScreenAspect();
        EXPECT_EQ(movedX - x, 12);
        EXPECT_EQ(movedY - y, 8);
        EXPECT_EQ(place(), std::pair(x, y));
    });

    host->Run([&] { EXPECT_EQ(player->Play(song.Get(), adAuto, psmStart), S_OK); });
    ASSERT_TRUE(TickUntil([&] { return Shown(L"nowplaying"); }, std::chrono::seconds(60)));
    // Below the other entries.
    for (int entry = 0; entry < 6; ++entry)
        ASSERT_TRUE(Remote(vmsgDown));
    ASSERT_TRUE(Remote(vmsgSelect));
    ASSERT_TRUE(TickUntil([&] { return CurrentPage() == L"nowplaying.page"; }, std::chrono::seconds(60)));

    ASSERT_TRUE(Remote(vmsgBack));
    ASSERT_TRUE(TickUntil([&] { return CurrentPage() == L"main.page"; }, std::chrono::seconds(60)));
    host->Run([&] {
        EXPECT_TRUE(Shown(L"nowplaying"));
        EXPECT_EQ(player->Stop(VARIANT_FALSE), S_OK);
    });
    ASSERT_TRUE(TickUntil([&] { return !Shown(L"nowplaying"); }, std::chrono::seconds(60)));
}

} // namespace
