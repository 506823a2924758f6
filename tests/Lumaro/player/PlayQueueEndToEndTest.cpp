// The queue with real playback: ffmpeg-made clips queued from a list (a search result
// of the library, or a list of items made from paths, as a list control hands them on)
// and played one after the other on SDL's dummy audio driver. A window of the test is
// the frame's window: it hands WM_APP+12 to PlayQueueIndex and the graph's notifications
// to OnGraphEvent, as the frame window does in the program.
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/library/usage/UsageTestHelpers.h"
#include "Lumaro/player/PlayerEvents.h"
#include "Lumaro/player/engine/EngineCommand.h"
#include "PlayerTestHelpers.h"
#include "common/MediaFileTypes.h"
#include "platform/com/ComObject.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"
#include "upnp/services/ContentLibraryHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace player_test;

namespace {

PlayerObject* windowPlayer = nullptr;

LRESULT PlayingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (windowPlayer != nullptr && message == WM_APP + 12) {
        windowPlayer->PlayQueueIndex(static_cast<LONG>(wParam));
        return 0;
    }
    if (windowPlayer != nullptr && message == WM_APP + 2) {
        windowPlayer->OnGraphEvent(0, 0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class PlayQueueEndToEndTest : public usage_test::UsageTest {
protected:
    void SetUp() override
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        usage_test::UsageTest::SetUp();
        ASSERT_EQ(RegisterGraphLibrary(), S_OK);
        // The program reads the file types it plays at start-up.
        const std::string suffixes = clips.File("Suffixes.xml");
        std::ofstream(suffixes)
            << "<Suffixes>"
               "<Suffix name=\"mp3\" type=\"audio\" mime=\"audio/mpeg\" prot=\"http-get:*:audio/mpeg:*\"/>"
               "<Suffix name=\"mp4\" type=\"video\" mime=\"video/mp4\" prot=\"http-get:*:video/mp4:*\"/>"
               "</Suffixes>";
        MediaFileTypes::Init(Utf8ToWide(suffixes), L"");
        frame.app = host->App();
        frame.onEvent = [this](const std::wstring& name) {
            if (name == PlayerEvent::kPrePlay) {
                starts.push_back(std::filesystem::path(CurrentResource()).filename().string());
                transitions.push_back(player->IsInVideoTransition() != FALSE);
            }
        };
        host->Run([&] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = &PlayingWindowProc;
            windowClass.lpszClassName = L"PlayQueueEndToEndFrame";
            RegisterClassW(&windowClass);
            frame.frameWindow = CreateWindowExW(0, L"PlayQueueEndToEndFrame", L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                                nullptr, nullptr, nullptr);
            ASSERT_NE(frame.frameWindow, nullptr);
            player = StartedPlayer(frame, osmVMR9);
        });
    }

    void TearDown() override
    {
        host->RunOutsideWaits([&] {
            windowPlayer = nullptr;
            Player::Stop(player.get());
            player.reset();
            DestroyWindow(frame.frameWindow);
        });
    }

    std::wstring CurrentResource()
    {
        Bstr res;
        player->get_res(&res);
        return std::wstring(res.view());
    }

    std::string Tone(const char* name, int seconds = 2)
    {
        const std::string path = clips.File(name);
        EXPECT_TRUE(test_support::RunFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration="
                                            + std::to_string(seconds) + " -c:a libmp3lame '" + path + "'"));
        return path;
    }

    std::string Video(const char* name)
    {
        const std::string path = clips.File(name);
        EXPECT_TRUE(
            test_support::RunFfmpeg("-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -c:v mpeg4 '" + path + "'"));
        return path;
    }

    ComPtr<ItemSinkList> ListOf(const std::vector<std::string>& paths)
    {
        std::vector<ComPtr<ISearchResultItem>> items;
        host->Run([&] {
            for (const std::string& path : paths) {
                ComPtr<ISearchResultItem> item;
                EXPECT_EQ(host->App()->GetPlayItemFromPath(Bstr(Utf8ToWide(path)).Get(), item.GetAddressOf()), S_OK);
                items.push_back(item);
            }
        });
        return MakeComObject<ItemSinkList>(std::move(items));
    }

    int Count(const wchar_t* event)
    {
        return static_cast<int>(std::count(frame.events.begin(), frame.events.end(), event));
    }

    // Within one pump of the UI thread's messages: queues the list (with repeat list
    // when asked), forgets what that fired, delivers the messages until the condition
    // holds and then runs `finish`. The window hands messages to the player only within
    // it, so no call of the test arrives while the player waits for its engine.
    bool PlayUntil(IDispatch* list, bool repeatList, const std::function<bool()>& condition,
                   const std::function<void()>& finish = {})
    {
        bool queued = false;
        const bool held = host->RunUntil([&] {
            if (!queued) {
                queued = true;
                windowPlayer = player.get();
                EXPECT_EQ(player->QueueList(list), S_OK);
                player->put_repeatlist(repeatList ? VARIANT_TRUE : VARIANT_FALSE);
                frame.events.clear();
                starts.clear();
                transitions.clear();
                commands.Clear();
                return false;
            }
            if (!condition())
                return false;
            if (finish)
                finish();
            windowPlayer = nullptr;
            return true;
        });
        if (!held) {
            host->Run([] { windowPlayer = nullptr; });
            for (const std::wstring& event : frame.events)
                ADD_FAILURE() << WideToUtf8(event);
        }
        return held;
    }

    test_support::TemporaryFolder clips{"lumaro-play-queue"};
    // Made before the player starts and gone after it.
    EngineCommandRecord commands;
    EventFrame frame;
    PlayerHandle player;
    std::vector<std::string> starts;
    std::vector<bool> transitions;
};

TEST_F(PlayQueueEndToEndTest, TheQueuePlaysInOrderThenStopsFully)
{
    const auto list = ListOf({Tone("one.mp3"), Tone("two.mp3"), Tone("three.mp3")});
    ASSERT_TRUE(PlayUntil(list.Get(), false, [&] { return Count(PlayerEvent::kFullStop) > 0; }));
    EXPECT_EQ(starts, (std::vector<std::string>{"one.mp3", "two.mp3", "three.mp3"}));
    EXPECT_EQ(Count(PlayerEvent::kStartPlayAudio), 3);
    EXPECT_EQ(frame.events.back(), PlayerEvent::kFullStop);
}

TEST_F(PlayQueueEndToEndTest, ASearchResultOfThreeTracksPlaysInItsOrder)
{
    // The library's three songs of one artist, made playable, as a search finds them.
    for (const char* name : {"frost.mp3", "gate.mp3", "wall.mp3"}) {
        const std::string path = services_test::ContentLibrary::Get().MediaPath(name);
        ASSERT_TRUE(test_support::RunFfmpeg(
            "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -c:a libmp3lame '" + path + "'"));
    }
    ComPtr<ISearchResult> result;
    host->Run([&] {
        EXPECT_EQ(
            host->App()->Search(Bstr(L"upnp:class derivedfrom \"object.item.audioItem\" and upnp:artist = \"B\"").Get(),
                                Bstr(L"*").Get(), Bstr(L"+dc:title").Get(), VARIANT_FALSE, VARIANT_FALSE, VARIANT_FALSE,
                                VARIANT{}, result.GetAddressOf()),
            S_OK);
    });
    ASSERT_TRUE(result);
    ASSERT_TRUE(PlayUntil(result.Get(), false, [&] { return Count(PlayerEvent::kFullStop) > 0; }));
    EXPECT_EQ(starts, (std::vector<std::string>{"frost.mp3", "gate.mp3", "wall.mp3"}));
    EXPECT_EQ(Count(PlayerEvent::kStartPlayAudio), 3);
    host->Run([&] { result.Reset(); });
}

TEST_F(PlayQueueEndToEndTest, RepeatListPlaysTheFirstItemAgain)
{
    const auto list = ListOf({Tone("one.mp3"), Tone("two.mp3"), Tone("three.mp3")});
    int fullStops = -1;
    ASSERT_TRUE(PlayUntil(
        list.Get(), true, [&] { return starts.size() >= 4; },
        [&] {
            fullStops = Count(PlayerEvent::kFullStop);
            EXPECT_EQ(player->StopQueue(), S_OK);
        }));
    EXPECT_EQ(starts, (std::vector<std::string>{"one.mp3", "two.mp3", "three.mp3", "one.mp3"}));
    EXPECT_EQ(fullStops, 0);
}

TEST_F(PlayQueueEndToEndTest, MissingFilesAreSkippedAndAllMissingEndsTheLoop)
{
    const std::vector<std::string> paths = {Tone("one.mp3"), Tone("two.mp3"), Tone("three.mp3")};
    const auto list = ListOf(paths);
    std::filesystem::remove(paths[1]);
    // The stops with the full-stop options (1, 1), and the last command, taken before the
    // test stops the queue with another: every failed start stops so (the engine's start
    // does), and the queue once more when it ends.
    int fullStopCommands = -1;
    EngineCommandRecord::Command last;
    const auto stopQueue = [&] {
        fullStopCommands = commands.Count(ecStop, 1, 1);
        const auto ran = commands.Commands();
        if (!ran.empty())
            last = ran.back();
        EXPECT_EQ(player->StopQueue(), S_OK);
    };
    const auto fullStopsAfterFailedStarts = [&](int failedStarts) {
        EXPECT_EQ(fullStopCommands, failedStarts + 1);
        EXPECT_EQ(last.number, static_cast<unsigned>(ecStop));
        EXPECT_EQ(last.inPointer, 1);
        EXPECT_EQ(last.inValue, 1);
    };
    // The failed start and the queue's end each stop fully.
    ASSERT_TRUE(PlayUntil(
        list.Get(), false, [&] { return Count(PlayerEvent::kFullStop) >= 2; }, stopQueue));
    EXPECT_EQ(Count(PlayerEvent::kStartPlayAudio), 2);
    EXPECT_EQ(starts, (std::vector<std::string>{"one.mp3", "two.mp3", "three.mp3"}));
    fullStopsAfterFailedStarts(1);

    // Every file missing: each item is tried once and the queue stops fully. With repeat
    // list the first one is tried again where the advance began, and then the loop ends.
    std::filesystem::remove(paths[0]);
    std::filesystem::remove(paths[2]);
    struct Case {
        bool repeatList;
        std::vector<std::string> tried;
    };
    const Case cases[] = {
        {false, {"one.mp3", "two.mp3", "three.mp3"}},
        {true, {"one.mp3", "two.mp3", "three.mp3", "one.mp3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repeatList ? "repeat list" : "once");
        fullStopCommands = -1;
        last = {};
        ASSERT_TRUE(PlayUntil(
            list.Get(), c.repeatList, [&] { return Count(PlayerEvent::kFullStop) > 0; }, stopQueue));
        EXPECT_EQ(starts, c.tried);
        EXPECT_EQ(Count(PlayerEvent::kPlaybackFailure), static_cast<int>(c.tried.size()));
        EXPECT_EQ(Count(PlayerEvent::kStartPlayAudio), 0);
        fullStopsAfterFailedStarts(static_cast<int>(c.tried.size()));
    }
}

TEST_F(PlayQueueEndToEndTest, NextAndPreviousMoveThroughAPlayingQueueUnlessThePreviousWindowIsOpen)
{
    // Long enough that none ends on its own while the test moves.
    const auto list = ListOf({Tone("one.mp3", 30), Tone("two.mp3", 30), Tone("three.mp3", 30)});
    std::vector<unsigned> back;
    std::vector<unsigned> restart;
    ASSERT_TRUE(PlayUntil(
        list.Get(), false, [&] { return !starts.empty(); },
        [&] {
            // The items have no bookmarks: Next goes on to the second item.
            EXPECT_EQ(player->Next(), S_OK);
            // The item did not resume, so the engine's previous window is closed: back to
            // the first item.
            commands.Clear();
            EXPECT_EQ(player->Previous(), S_OK);
            back = commands.Numbers();
            // An open window restarts the item that plays instead.
            commands.Answer(ecTakePreviousWindow, [](CommandFrame& command) { command.result = 1; });
            commands.Clear();
            EXPECT_EQ(player->Previous(), S_OK);
            restart = commands.Numbers();
            EXPECT_EQ(player->StopQueue(), S_OK);
        }));
    EXPECT_EQ(starts, (std::vector<std::string>{"one.mp3", "two.mp3", "one.mp3"}));
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.front(), ecTakePreviousWindow);
    EXPECT_EQ(std::count(back.begin(), back.end(), ecRestartItem), 0);
    EXPECT_EQ(restart, (std::vector<unsigned>{ecTakePreviousWindow, ecRestartItem}));
}

TEST_F(PlayQueueEndToEndTest, OnlyAVideoAfterAVideoIsAVideoTransition)
{
    const auto videos = ListOf({Video("one.mp4"), Video("two.mp4")});
    ASSERT_TRUE(PlayUntil(videos.Get(), false, [&] { return Count(PlayerEvent::kFullStop) > 0; }));
    EXPECT_EQ(starts, (std::vector<std::string>{"one.mp4", "two.mp4"}));
    EXPECT_EQ(transitions, (std::vector<bool>{false, true}));

    const auto mixed = ListOf({Tone("tone.mp3"), Video("three.mp4")});
    ASSERT_TRUE(PlayUntil(mixed.Get(), false, [&] { return Count(PlayerEvent::kFullStop) > 0; }));
    EXPECT_EQ(starts, (std::vector<std::string>{"tone.mp3", "three.mp4"}));
    EXPECT_EQ(transitions, (std::vector<bool>{false, false}));
}

} // namespace
