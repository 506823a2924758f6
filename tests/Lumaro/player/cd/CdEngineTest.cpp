// An audio CD through the playback engine: the CD start reads the disc, the CD player
// asks for its track by queue index, the track plays through the CD audio graph, and
// the end of a track or a drive change goes back to the player.
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/player/cd/DiskOutput.h"
#include "Lumaro/player/disc/DiscId.h"
#include "Lumaro/player/engine/EngineTestFrame.h"
#include "Lumaro/player/engine/EngineTestSeams.h"
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "Lumaro/player/engine/StubEnginePlayer.h"
#include "Lumaro/shell/RecordingParts.h"
#include "platform/devices/cd/CdAccess.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "support/CdImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace {

using test_support::CdImage;
using test_support::MakeCdImage;
using test_support::TemporaryFolder;

// The player's queue holds the disc's tracks: entry n is track n + 1.
class CdQueuePlayer final : public engine_test::StubEnginePlayer {
public:
    // The queue counts from zero and track paths from one, so index 1 hands out the path of track
    // 2. Each request is recorded, which lets a test see whether the engine asked for a further
    // track.
    bool TakeQueueItem(int index, std::wstring* path) override
    {
        taken.push_back(index);
        *path = Utf8ToWide(image->TrackPath(index + 1));
        return true;
    }

    bool LookUpCd(const std::wstring& path, const std::wstring& discId) override
    {
        // The identity is recorded only if the path leads to the image's drive; otherwise the text
        // put in its place makes the test's comparison fail.
        lookedUp.push_back(WideToUtf8(CdDrivePath(WideToUtf8(path)) == image->cuePath ? discId : L"other drive"));
        // Reports no match; the track has to start all the same.
        return false;
    }

    // Not owned. PlayCd sets it before StartPlay, because the engine calls back into the queue
    // during the start.
    const CdImage* image = nullptr;
    std::vector<int> taken;
    // The identities the engine looked up at play start.
    std::vector<std::string> lookedUp;
};

// Runs a PlaybackEngine on disc images with a recording frame around it and SDL's disk driver as
// its output. Tests start a disc with PlayCd, then read the outcome from three places: the calls
// kept by the queue player, the events in the record file, and the engine's own state.
class CdEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The drive named here changes as the next open begins, while the start waits.
        engine_test_seams::openBegan = [this] {
            // The exchange takes the drive out, so one setting sends one command and later opens
            // send none. While it is null, opens go on undisturbed.
            if (const std::wstring* drive = changeAtOpen_.exchange(nullptr))
                callWindow_.Run([this, drive] {
                    engine_.SendCommand(ecDriveMediaChanged, 0, reinterpret_cast<LONG_PTR>(drive->c_str()));
                });
        };
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", sound_.c_str(), 1);
        ASSERT_EQ(RegisterGraphLibrary(), S_OK);
        ASSERT_EQ(CdAccessStartup(), 1);
        ASSERT_NE(window_.Get(), nullptr);
        // Attach comes before Start, so the engine has its frame and window when it begins.
        engine_.Attach(&frame_, window_.Get());
        ASSERT_EQ(engine_.Start(osmOverlay, L"", L""), S_OK);
    }

    void TearDown() override
    {
        // The engine's threads stop first: the hook captures this fixture and an open uses CD
        // access, so neither may go while an open could still run.
        engine_.StopThreads();
        engine_test_seams::openBegan = nullptr;
        CdAccessShutdown();
        ::unsetenv("SDL_DISKAUDIOFILE");
    }

    // The request carries the disc's cue path and a zero-based track; the path of the track itself
    // comes later, through TakeQueueItem. So PlayCd(image, 1) plays track 2.
    HRESULT PlayCd(const CdImage& image, int track)
    {
        player_.image = &image;
        PlayRequest request;
        request.type = prtAudioCd;
        request.path = Utf8ToWide(image.cuePath);
        request.cdTrack = track;
        return engine_.StartPlay(&request, &frame_);
    }

    // The order of these members matters. The record and sound paths are built from fixtures_, the
    // engine takes the player's address and the window takes the engine, so each must follow what
    // it uses. Destruction runs the other way: the window goes before the engine, the engine
    // before the player.
    folder_test::IsolatedFolders folders_;
    TemporaryFolder fixtures_{"cd-engine"};
    engine_test::FrameRecord record_{fixtures_.File("record.txt")};
    std::string sound_ = fixtures_.File("sound.raw");
    CdQueuePlayer player_;
    engine_test::CallWindow callWindow_;
    // Set by a test just before it starts a disc and emptied by the hook. It is atomic so that the
    // two may run on different threads.
    std::atomic<const std::wstring*> changeAtOpen_{nullptr};
    shell_test::RecordingFrame frame_{nullptr};
    PlaybackEngine engine_{&player_};
    engine_test::NoticeWindow window_{engine_, &frame_};
};

TEST_F(CdEngineTest, TheRequestedTrackPlaysAndTheLastTrackEndsTheDisc)
{
    // The 75 frames of track 2 last one second, which keeps the wait for its end short.
    const CdImage image = MakeCdImage(fixtures_.Path(), "disc", {40, 75});
    ASSERT_FALSE(image.cuePath.empty());
    // Read before the disc plays: its stream then holds the drive.
    const std::wstring identity = DiscId::FormatCdId(image.cuePath);
    ASSERT_FALSE(identity.empty());
    ASSERT_EQ(PlayCd(image, 1), S_OK);
    EXPECT_EQ(player_.taken, std::vector<int>{1});
    const std::vector<std::string> started = record_.Events();
    // Guards the begin() + 3 below, which would run past the end of a shorter list.
    ASSERT_GE(started.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(started.begin(), started.begin() + 3),
              (std::vector<std::string>{"player.preplay", "player.entercd", "player.startplayaudio"}));
    EXPECT_EQ(engine_.MediaKind(), emkAudioCd);
    EXPECT_FALSE(engine_.IsStopped());
    // The disc that started is looked up by its identity.
    EXPECT_EQ(player_.lookedUp, std::vector<std::string>{WideToUtf8(identity)});
    EXPECT_EQ(engine_.DiscId(), identity);

    // Track 2 is the last: its end stops the disc, with the list not repeating.
    engine_test::NoticeWindow::RunUntilStopped();
    // Still a single request: the end of the last track did not fetch another.
    EXPECT_EQ(player_.taken, std::vector<int>{1});
    EXPECT_TRUE(engine_.IsStopped());
    EXPECT_NEAR(cd_test::SineFrequency(cd_test::ReadDiskOutput(sound_)), 410.0, 8.0);
}

TEST_F(CdEngineTest, ADiscThatLeavesItsDriveOrAStopEndsItsTrack)
{
    // 1500 frames are 20 seconds, long enough that the track does not run out by itself and a stop
    // comes from the case under test.
    const CdImage image = MakeCdImage(fixtures_.Path(), "long", {40, 1500});
    ASSERT_FALSE(image.cuePath.empty());
    const std::wstring drive = Utf8ToWide(image.cuePath);
    const std::wstring other = Utf8ToWide(fixtures_.File("other.cue"));
    // Two ways to end the track. In the first, a change on another drive must leave it playing,
    // and only the change on its own drive stops it. The command carries a bare pointer, so both
    // path strings live in the test, outside the lambdas.
    const std::function<void()> stops[] = {
        [&] {
            engine_.SendCommand(ecDriveMediaChanged, 0, reinterpret_cast<LONG_PTR>(other.c_str()));
            EXPECT_FALSE(engine_.IsStopped());
            engine_.SendCommand(ecDriveMediaChanged, 0, reinterpret_cast<LONG_PTR>(drive.c_str()));
        },
        [&] { engine_.Stop(1, 1); },
    };
    for (const auto& stop : stops) {
        ASSERT_EQ(PlayCd(image, 1), S_OK);
        ASSERT_FALSE(engine_.IsStopped());
        // Drops the events of the start, so that the ones found below come from the stop.
        record_.Forget();
        stop();
        EXPECT_TRUE(engine_.IsStopped());
        const std::vector<std::string> events = record_.Events();
        EXPECT_NE(std::find(events.begin(), events.end(), "player.stop"), events.end())
            << testing::PrintToString(events);
        EXPECT_NE(std::find(events.begin(), events.end(), "player.nonum"), events.end());
        // The track's graph closed: its stream no longer holds the drive.
        EXPECT_FALSE(DiscId::FormatCdId(image.cuePath).empty());
    }
}

TEST_F(CdEngineTest, ADriveThatChangesWhileTheDiscOpensIsComparedOnceTheStartEnded)
{
    const CdImage image = MakeCdImage(fixtures_.Path(), "opening", {40, 1500});
    ASSERT_FALSE(image.cuePath.empty());
    const std::wstring drive = Utf8ToWide(image.cuePath);
    const std::wstring other = Utf8ToWide(fixtures_.File("other.cue"));
    struct Case {
        const std::wstring* changed;
        bool stops;
    };
    // A change on another drive lets the disc play on; a change on its own drive stops it once it
    // has started.
    for (const Case& change : {Case{&other, false}, Case{&drive, true}}) {
        SCOPED_TRACE(WideToUtf8(*change.changed));
        record_.Forget();
        // Has to be set before PlayCd, as the hook reads it during the open.
        changeAtOpen_ = change.changed;
        // The start reports S_OK in both cases, even where the disc is stopped straight
        // afterwards.
        ASSERT_EQ(PlayCd(image, 1), S_OK);
        // Null proves that the hook ran. Without this check the other drive's case would also pass
        // if no command had been sent.
        EXPECT_EQ(changeAtOpen_.load(), nullptr);
        EXPECT_EQ(engine_.IsStopped(), change.stops);
        const std::vector<std::string> events = record_.Events();
        EXPECT_EQ(std::find(events.begin(), events.end(), "player.stop") != events.end(), change.stops)
            << testing::PrintToString(events);
        // Leaves the engine stopped for the next case, whichever way this one ended.
        engine_.Stop(1, 1);
    }
}

TEST_F(CdEngineTest, ADiscThatAnotherReaderHoldsForAMomentStillStarts)
{
    const CdImage image = MakeCdImage(fixtures_.Path(), "held", {40, 1500});
    ASSERT_FALSE(image.cuePath.empty());
    // The library reads the disc's table as it comes in, while the player starts it.
    const int reader = OpenCDROM(image.cuePath);
    ASSERT_GE(reader, 1);
    // The handle is held for 300 ms on a second thread while PlayCd runs on this one, so the start
    // has to outlast the wait.
    std::thread closer([reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        CloseCDROM(reader);
    });
    const HRESULT started = PlayCd(image, 1);
    // Joined before the result is checked: a failed ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the process.
    closer.join();
    ASSERT_EQ(started, S_OK);
    const std::vector<std::string> events = record_.Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "player.startplayaudio"), events.end())
        << testing::PrintToString(events);
    EXPECT_FALSE(engine_.IsStopped());
    engine_.Stop(1, 1);
}

TEST_F(CdEngineTest, ADiscWithoutAudioTracksFailsToStart)
{
    // The only track is a data track.
    const CdImage image = MakeCdImage(fixtures_.Path(), "data", {100}, true);
    ASSERT_FALSE(image.cuePath.empty());
    EXPECT_EQ(PlayCd(image, -1), E_FAIL);
    // The start fails before the queue is asked for a track.
    EXPECT_TRUE(player_.taken.empty());
    EXPECT_TRUE(engine_.IsStopped());
}

} // namespace
