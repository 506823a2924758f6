// The engine's command handlers, sent as the player sends them, against a media graph
// on ffmpeg-made clips and against fake disc players: skips clamped at the ends, the
// stream and channel cycles, the time texts, bookmark presses, a paused film's picture
// drawn again, the volume at the renderer, and the DVD and CD rows with the go-to
// worker's chapter jump.
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/graph/TestGraphHost.h"
#include "Lumaro/player/engine/EngineBookmark.h"
#include "Lumaro/player/engine/EngineCommandsTestParts.h"
#include "Lumaro/player/engine/EngineTestFrame.h"
#include "Lumaro/player/engine/EngineTestSeams.h"
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/shell/RecordingParts.h"
#include "platform/com/Bstr.h"
#include "platform/d3d/SimulatedDirectDraw.h"
#include "platform/dshow/core/OverlayMixerInterfaces.h"
#include "platform/dshow/core/VideoInterfaces.h"
#include "platform/dshow/installed/SubtitleFilter.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// One second in the 100-nanosecond units of DirectShow media times.
constexpr std::int64_t kCommandSecond = 10000000;

// Drives a real PlaybackEngine with a recording frame and a fake player. A test puts a graph or a
// fake disc player in place through the probe, sets the kind of media playing, then sends commands
// and looks at the graph, the fakes and the recorded events. Commands pass results back through
// addresses cast to LONG_PTR.
class EngineCommandsTest : public testing::Test {
protected:
    // Runs once, before the first test. SDL's dummy driver lets sound play on a machine without an
    // audio device.
    static void SetUpTestSuite()
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(RegisterGraphLibrary(), S_OK);
    }

    void SetUp() override
    {
        // The engine is attached before it starts, with no window for graph notices.
        engine_.Attach(&frame_, nullptr);
        ASSERT_EQ(engine_.Start(osmOverlay, L"", L""), S_OK);
    }

    void TearDown() override
    {
        // The active item goes first, then the engine's threads stop. GoogleTest destroys the
        // fixture's members after this, so the frame and player still exist while the threads end.
        probe_.Reset();
        engine_.StopThreads();
    }

    // A tone of the given length with two audio and two subtitle streams, or one audio
    // stream only.
    std::wstring Tone(const char* name, int seconds, bool twoOfEach)
    {
        const std::string path = fixtures_.File(name);
        const std::string length = std::to_string(seconds);
        // The low sample rate keeps the clip small: 20 seconds of 16-bit mono sound take about
        // 320,000 bytes.
        std::string arguments = "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=" + length;
        if (twoOfEach) {
            const std::string subtitles = fixtures_.File("words.srt");
            // The temporary stream closes at the end of this statement, so the text is on disk
            // before ffmpeg reads it.
            std::ofstream(subtitles) << "1\n00:00:00,000 --> 00:00:00,200\nWords\n";
            // Input 0 is the tone and input 1 the subtitle file. Mapping each of them twice makes
            // two streams of each kind from a single source.
            arguments += " -i '" + subtitles + "' -map 0:a -map 0:a -map 1:s -map 1:s -c:s srt";
        }
        EXPECT_TRUE(test_support::RunFfmpeg(arguments + " -c:a pcm_s16le '" + path + "'"));
        return Utf8ToWide(path);
    }

    // The active graph with the clip open and paused, so that positions stay put.
    MediaGraph& OpenPaused(const std::wstring& path)
    {
        MediaGraph& graph = probe_.Graph(&host_);
        // EXPECT is used because ASSERT needs a function returning void. A failed open is
        // therefore reported, but the test goes on with the graph.
        EXPECT_EQ(graph.Open(path.c_str(), L"", 0), S_OK);
        EXPECT_TRUE(graph.Pause());
        probe_.Playing(emkFile);
        return graph;
    }

    // Sends a command that answers with a BSTR. The text is copied before it is freed, because the
    // caller owns it, and a command that leaves the pointer null is harmless to SysFreeString.
    std::wstring TextOf(EngineCommand command)
    {
        BSTR text = nullptr;
        engine_.SendCommand(command, reinterpret_cast<LONG_PTR>(&text));
        const std::wstring result(BstrView(text));
        SysFreeString(text);
        return result;
    }

    // The order of these members matters: the record needs the folder's path, the engine keeps the
    // player's address and the probe refers to the engine. Destruction runs the other way.
    folder_test::IsolatedFolders folders_;
    test_support::TemporaryFolder fixtures_{"lumaro-engine-commands"};
    engine_test::FrameRecord record_{fixtures_.File("record.txt")};
    graph_test::TestGraphHost host_{0};
    shell_test::RecordingFrame frame_{nullptr};
    engine_test::FakeEnginePlayer player_;
    PlaybackEngine engine_{&player_};
    EngineCommandsProbe probe_{engine_};
};

TEST_F(EngineCommandsTest, SkipAndReplayStopAtTheEndsAndTheTimeTextShowsBoth)
{
    MediaGraph& graph = OpenPaused(Tone("tone.mkv", 20, false));

    // From 0 the skip would land at 30 s in a 20 s clip, so it stops one second before the end, at
    // 19 s. Going back 5 s gives 14 s, and 30 s more would pass the start, so it stops at 0.
    engine_.SendCommand(ecSkip, 30);
    EXPECT_EQ(graph.GetCurrentPosition(), 19 * kCommandSecond);
    engine_.SendCommand(ecReplay, 5);
    EXPECT_EQ(graph.GetCurrentPosition(), 14 * kCommandSecond);
    engine_.SendCommand(ecReplay, 30);
    EXPECT_EQ(graph.GetCurrentPosition(), 0);

    // A position of 7.5 s shows that the texts drop the fraction and do not round to 8.
    graph.SetPositions(7 * kCommandSecond + kCommandSecond / 2);
    EXPECT_EQ(TextOf(ecGetMediaTimeText), L"00:00:07 | 00:00:20");
    EXPECT_EQ(TextOf(ecGetCurrentMediaTime), L"00:00:07");
    EXPECT_EQ(TextOf(ecGetTotalMediaTime), L"00:00:20");
    // The hours run on past 99 and take a third digit: 360061 s is 100 h, 1 min and 1 s.
    EXPECT_EQ(FormatSeconds(360000 + 61), L"100:01:01");

    // With nothing active, the command must leave the caller's pointer as it was.
    probe_.Reset();
    BSTR untouched = nullptr;
    engine_.SendCommand(ecGetMediaTimeText, reinterpret_cast<LONG_PTR>(&untouched));
    EXPECT_EQ(untouched, nullptr);
}

TEST_F(EngineCommandsTest, SubtitlesCycleThroughOffAndLanguagesWrap)
{
    MediaGraph& graph = OpenPaused(Tone("two.mkv", 1, true));
    ASSERT_EQ(graph.SubtitleStreams().size(), 2u);
    ASSERT_EQ(graph.AudioStreams().size(), 2u);
    // The cycle below counts from this stream, so a different default would shift all its expected
    // values.
    ASSERT_EQ(graph.CurrentSubtitleStream(), 0);

    // Off, shown as -1, is one of the stops: 0 goes to 1, then off, then back to 0. The audio
    // cycle further down has no such stop and goes from 1 straight to 0.
    for (const int expected : {1, -1, 0}) {
        engine_.SendCommand(ecChangeSubtitle);
        EXPECT_EQ(graph.CurrentSubtitleStream(), expected);
        if (expected == -1) {
            EXPECT_EQ(TextOf(ecGetSubtitle), L"$subtitleoff$");
        }
    }
    EXPECT_NE(TextOf(ecGetSubtitle), L"$subtitleoff$");

    const std::wstring first = TextOf(ecGetAudioLang);
    for (const int expected : {1, 0}) {
        engine_.SendCommand(ecChangeLanguage);
        EXPECT_EQ(graph.CurrentAudioStream(), expected);
    }
    // A full round brings back the same text. Its number counts from one, although the stream's
    // index is 0.
    EXPECT_EQ(TextOf(ecGetAudioLang), first);
    EXPECT_TRUE(first.starts_with(L"1. ")) << WideToUtf8(first);
}

TEST_F(EngineCommandsTest, TheSourceHeaderNamesTheTitleAndBitRate)
{
    const std::string path = fixtures_.File("tone.wma");
    // The title is written as metadata, so the expected text comes from the file and not from its
    // name.
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -c:a wmav2 -b:a "
                                        "64k -metadata title=Morning '"
                                        + path + "'"));
    OpenPaused(Utf8ToWide(path));
    StreamHeaderInfo info;
    engine_.SendCommand(ecGetStreamInfo, reinterpret_cast<LONG_PTR>(&info));
    EXPECT_EQ(info.title, L"Morning");
    // A non-zero rate is enough, so the test does not depend on the exact figure the encoder
    // writes.
    EXPECT_GT(info.bitRate, 0u);
}

TEST_F(EngineCommandsTest, TheTickFollowsThePictureAspectAndThePreviousWindow)
{
    const std::string path = fixtures_.File("film.mkv");
    ASSERT_TRUE(
        test_support::RunFfmpeg("-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -c:v mpeg4 '" + path + "'"));
    OpenPaused(Utf8ToWide(path));

    float ratio = 0;
    EXPECT_EQ(engine_.SendCommand(ecGetAutoAspectRatio, reinterpret_cast<LONG_PTR>(&ratio)), 1);
    EXPECT_FLOAT_EQ(ratio, 160.0f / 120.0f);
    // Cleared so that the next answer cannot be the one left from the command before.
    ratio = 0;
    engine_.SendCommand(ecGetSourceAspectRatio, reinterpret_cast<LONG_PTR>(&ratio));
    EXPECT_FLOAT_EQ(ratio, 160.0f / 120.0f);
    // The player's own ratio takes the place of the source's 1.33 when the ratio in use is asked
    // for.
    player_.userAspect = 2.35f;
    engine_.SendCommand(ecGetAspectRatio, reinterpret_cast<LONG_PTR>(&ratio));
    EXPECT_FLOAT_EQ(ratio, 2.35f);
    float rate = 0;
    engine_.SendCommand(ecGetAutoFrameRate, reinterpret_cast<LONG_PTR>(&rate));
    EXPECT_FLOAT_EQ(rate, 25.0f);

    // The open stored the source's ratio: a tick finds nothing new until the stored
    // ratio differs from the source's, once.
    int failed = 0;
    EXPECT_EQ(engine_.SendCommand(ecTick, 1000, reinterpret_cast<LONG_PTR>(&failed)), 0);
    // With 1.0 stored against a source of 1.33, the next tick reports a change. The one after it
    // reports none, so the first must have stored the new ratio.
    probe_.StoreAspect(1.0f);
    EXPECT_EQ(engine_.SendCommand(ecTick, 1000, reinterpret_cast<LONG_PTR>(&failed)), 1);
    EXPECT_EQ(engine_.SendCommand(ecTick, 1000, reinterpret_cast<LONG_PTR>(&failed)), 0);

    // "Previous" restarts a resumed item only within the window after its start.
    probe_.Started(0);
    // An item started from 0 was not resumed, so there is no window to take.
    EXPECT_EQ(engine_.SendCommand(ecTakePreviousWindow), 0);
    probe_.Started(12 * kCommandSecond);
    engine_.SendCommand(ecTick, 4000, reinterpret_cast<LONG_PTR>(&failed));
    // Taking the window uses it up: the first call answers 1 and the second 0.
    EXPECT_EQ(engine_.SendCommand(ecTakePreviousWindow), 1);
    EXPECT_EQ(engine_.SendCommand(ecTakePreviousWindow), 0);
    probe_.Started(12 * kCommandSecond);
    // The same resumed start as before, but a tick of 12000 instead of 4000 is past the window.
    engine_.SendCommand(ecTick, 12000, reinterpret_cast<LONG_PTR>(&failed));
    EXPECT_EQ(engine_.SendCommand(ecTakePreviousWindow), 0);
}

TEST_F(EngineCommandsTest, SpeedAndPauseEventsFollowWhatChanged)
{
    MediaGraph& graph = OpenPaused(Tone("tone.mkv", 20, false));
    ASSERT_TRUE(graph.Run());
    // Events from opening and running are thrown away, so that later checks see the commands' own.
    record_.TakeEvents();

    // The demultiplexer plays sound alone at normal rate only: a refused scan changes nothing.
    engine_.SendCommand(ecScan, 1);
    engine_.SendCommand(ecSlow);
    // Neither the scan nor the slow motion took hold: speed 0 is normal play, and resuming from it
    // fires no event.
    EXPECT_EQ(engine_.SendCommand(ecIsScanning), 0);
    int speed = -1;
    engine_.SendCommand(ecGetPlaySpeed, reinterpret_cast<LONG_PTR>(&speed));
    EXPECT_EQ(speed, 0);
    engine_.SendCommand(ecResume);
    EXPECT_TRUE(record_.TakeEvents().empty());

    ASSERT_TRUE(graph.Pause());
    engine_.SendCommand(ecGetPlaySpeed, reinterpret_cast<LONG_PTR>(&speed));
    // A pause counts as a speed of its own, 1, so resuming from here has something to change and
    // fires one event.
    EXPECT_EQ(speed, 1);
    engine_.SendCommand(ecResume);
    EXPECT_FALSE(graph.IsPaused());
    EXPECT_EQ(record_.TakeEvents(), std::vector<std::string>{"player.resume"});

    ASSERT_TRUE(graph.Pause());
    // The position is moved well away from the start, so that a restart can be told from a plain
    // resume.
    graph.SetPositions(9 * kCommandSecond);
    engine_.SendCommand(ecRestartItem);
    EXPECT_FALSE(graph.IsPaused());
    // The graph runs again by now and may have moved on from the start, so the check asks for an
    // earlier position and not for exactly 0.
    EXPECT_LT(graph.GetCurrentPosition(), 9 * kCommandSecond);
    EXPECT_EQ(record_.TakeEvents(), std::vector<std::string>{"player.resume"});
}

TEST_F(EngineCommandsTest, AFilmScansAndSlowsUntilResumeBringsNormalSpeedBack)
{
    // Long enough not to end at the fastest rate while the test runs.
    const std::string film = fixtures_.File("film.mp4");
    // With a group of 25 frames at 25 frames a second, the film has a key frame about once a
    // second.
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i testsrc=size=64x48:rate=25:duration=30 -c:v libx264 "
                                        "-preset ultrafast -g 25 -pix_fmt yuv420p '"
                                        + film + "'"));
    MediaGraph& graph = OpenPaused(Utf8ToWide(film));
    ASSERT_TRUE(graph.Run());
    record_.TakeEvents();
    // The steps build on each other, since nothing resumes between them. A second forward scan
    // moves the speed from 2 to 3, then slow motion and a backward scan each replace what was
    // running.
    const struct {
        EngineCommand command;
        LONG_PTR forward;
        int speed;
    } steps[] = {{ecScan, 1, 2}, {ecScan, 1, 3}, {ecSlow, 0, 8}, {ecScan, 0, 5}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.speed);
        engine_.SendCommand(step.command, step.forward);
        // Slow motion counts as scanning here too, as the third step shows.
        EXPECT_EQ(engine_.SendCommand(ecIsScanning), 1);
        int speed = -1;
        engine_.SendCommand(ecGetPlaySpeed, reinterpret_cast<LONG_PTR>(&speed));
        EXPECT_EQ(speed, step.speed);
        EXPECT_EQ(record_.TakeEvents(), std::vector<std::string>{"player.playspeedchange"});
    }
    engine_.SendCommand(ecResume);
    EXPECT_EQ(engine_.SendCommand(ecIsScanning), 0);
    // Leaving a scan fires the resume event alone, without a speed change event beside it.
    EXPECT_EQ(record_.TakeEvents(), std::vector<std::string>{"player.resume"});
}

// How many rows above the bottom of the overlay's picture (width x height at the screen's
// corner) its lowest near-white pixel lies; -1 when there is none.
int LowestWhiteOverlayRow(const SimulatedDirectDraw& screen, LONG width, LONG height)
{
    // Rows are searched from the bottom up, so the first hit is the lowest. In a picture 120 high,
    // row 119 gives 0 and row 60 gives 59.
    for (LONG fromBottom = 0; fromBottom < height; ++fromBottom) {
        for (LONG x = 0; x < width; ++x) {
            const DWORD pixel = screen.ShownPixel(x, height - 1 - fromBottom);
            // All three channels must be above 0xD0. The film's own colour, 0x2040C0, stays below
            // that in each channel, so it is not taken for text.
            if ((pixel >> 16) > 0xD0 && ((pixel >> 8) & 0xFF) > 0xD0 && (pixel & 0xFF) > 0xD0)
                return int(fromBottom);
        }
    }
    return -1;
}

TEST_F(EngineCommandsTest, APausedFilmShowsItsSubtitleAgainAboveANewClearance)
{
    const std::string film = fixtures_.File("titled.mp4");
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i color=c=0x2040C0:size=160x120:rate=25:duration=4 -c:v libx264 "
                                        "-preset ultrafast -pix_fmt yuv420p '"
                                        + film + "'"));
    // The cue lasts 5 s and the film 4 s, so the subtitle is due on whichever picture is shown.
    // The file lies beside the film under the same base name, and nothing else here names it to
    // the graph.
    std::ofstream(fixtures_.File("titled.srt")) << "1\n00:00:00,000 --> 00:00:05,000\nWWW\n";
    // The graph is opened here and not through OpenPaused, because the window has to be placed
    // before the picture under test is drawn.
    MediaGraph& graph = probe_.Graph(&host_);
    ASSERT_EQ(graph.Open(Utf8ToWide(film).c_str(), L"", 0), S_OK);
    probe_.Playing(emkFile);
    // The picture goes to the screen's corner at its own size.
    ComPtr<IVideoWindow> window;
    ASSERT_EQ(
        graph.VideoRendererFilter()->QueryInterface(IVideoWindow::Iid, reinterpret_cast<void**>(window.GetAddressOf())),
        S_OK);
    // At the corner and at its own size, a pixel of the picture has the same coordinates on the
    // screen, which LowestWhiteOverlayRow relies on.
    ASSERT_EQ(window->SetWindowPosition(0, 0, 160, 120), S_OK);
    ComPtr<IDDrawExclModeVideo> mixer;
    ASSERT_EQ(graph.OverlayMixerFilter()->QueryInterface(IDDrawExclModeVideo::Iid,
                                                         reinterpret_cast<void**>(mixer.GetAddressOf())),
              S_OK);
    ComPtr<IDirectDraw> directDraw;
    BOOL external = FALSE;
    ASSERT_EQ(mixer->GetDDrawObject(directDraw.GetAddressOf(), &external), S_OK);
    // The simulation alone can tell which pixels are shown, so the interface is cast to it. The
    // reference holds only while directDraw keeps the object.
    const auto& screen = *static_cast<SimulatedDirectDraw*>(directDraw.Get());
    // Paused from a stop, the graph is settled once the renderer holds its first picture:
    // the mixer showed that picture, its subtitle at the bottom, and no other comes.
    ASSERT_EQ(graph.Control()->Stop(), S_OK);
    ASSERT_TRUE(graph.Pause());
    OAFilterState state = 0;
    // A pause may finish later than the call that asks for it. GetState waits up to 20 s and gives
    // S_OK once the change is complete.
    ASSERT_EQ(graph.Control()->GetState(20000, &state), S_OK);
    // Half the height, 60 rows, which is the clearance of 0.5 stored further down.
    const int band = 120 / 2;
    const int paused = LowestWhiteOverlayRow(screen, 160, 120);
    // This must come first: -1, for no text found, would pass the check against the band.
    ASSERT_GE(paused, 0);
    EXPECT_LT(paused, band);

    // A new clearance draws the paused picture again, the subtitle above the band; the
    // picture comes on the streaming thread after the command.
    StoreSubtitleClearance(0.5f);
    engine_.SendCommand(ecShowCurrentFrame);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int cleared = LowestWhiteOverlayRow(screen, 160, 120);
    // A look that finds no text gives -1, which is also below the band, so the wait goes on until
    // the raised subtitle appears or 30 s pass.
    while (cleared < band && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        cleared = LowestWhiteOverlayRow(screen, 160, 120);
    }
    // The clearance is not part of the fixture, so it is put back to zero for the tests that
    // follow.
    StoreSubtitleClearance(0);
    EXPECT_GE(cleared, band);
    // Drawing the picture again must not set the film running.
    EXPECT_TRUE(graph.IsPaused());
}

TEST_F(EngineCommandsTest, TheAudioChannelStepsAndWraps)
{
    // Starting from the last mode makes the first press wrap to 0. Three more presses go through 1
    // and 2 and wrap again.
    Settings::MainProcessRecord().audioChannelMode = 2;
    for (const DWORD expected : {0u, 1u, 2u, 0u}) {
        engine_.SendCommand(ecChangeAudioChannel);
        EXPECT_EQ(Settings::MainProcessRecord().audioChannelMode, expected);
    }
}

TEST_F(EngineCommandsTest, ABackwardBookmarkPressSoonAfterABookmarkGoesOneFurther)
{
    MediaGraph& graph = OpenPaused(Tone("tone.mkv", 20, false));
    // The list is out of time order on purpose of the checks: the choice must follow the
    // bookmarks' times, not their places in the list.
    const std::vector<EngineBookmark> bookmarks = {{L"ten", 10}, {L"two", 2}, {L"six", 6}};
    // The command receives the vector's address, so the vector has to outlive all the presses.
    const auto list = reinterpret_cast<LONG_PTR>(&bookmarks);
    record_.TakeEvents();

    const struct {
        int from;
        int forward;
        LONG result;
        int to;
        const wchar_t* name;
    } presses[] = {
        {13, 0, 1, 6, L"six"}, // 3 s after "ten": one further back
        {18, 0, 1, 10, L"ten"}, // 8 s after it: to it
        {5, 0, 0, 5, L""}, // 3 s after the first: nothing
        {6, 1, 1, 10, L"ten"}, // forward: the next one strictly after
        {11, 1, 0, 11, L""}, // none after
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.from);
        // Cleared before each press, so that a press which finds nothing cannot pass with the name
        // left by an earlier one.
        player_.lastBookmark.clear();
        graph.SetPositions(press.from * kCommandSecond);
        EXPECT_EQ(engine_.SendCommand(ecPlayBookmark, list, press.forward), press.result);
        // When no bookmark fits, the position stays where it was and no event is fired.
        EXPECT_EQ(graph.GetCurrentPosition(), press.to * kCommandSecond);
        EXPECT_EQ(player_.lastBookmark, press.name);
        EXPECT_EQ(record_.TakeEvents(),
                  press.result ? std::vector<std::string>{"player.bookmarknav"} : std::vector<std::string>{});
    }
}

TEST_F(EngineCommandsTest, TheVolumeReachesTheRendererInHundredthsOfADecibel)
{
    MediaGraph& graph = OpenPaused(Tone("tone.mkv", 2, false));
    // The graph has to run for these levels to show, since a paused item is silent.
    ASSERT_TRUE(graph.Run());
    ComPtr<IBasicAudio> audio;
    ASSERT_NE(graph.AudioRenderer(), nullptr);
    ASSERT_EQ(graph.AudioRenderer()->QueryInterface(IBasicAudio::Iid, reinterpret_cast<void**>(audio.GetAddressOf())),
              S_OK);
    auto level = [&audio] {
        // The levels run from -10000 to 0, so a starting value of 1 cannot be mistaken for an
        // answer.
        LONG volume = 1;
        EXPECT_EQ(audio->get_Volume(&volume), S_OK);
        return volume;
    };
    Settings::MainRecord& settings = Settings::MainProcessRecord();
    settings.mute = 0;

    // The values between the ends lie 4 apart for each step below 1000: 500 gives -500 * 4 = -2000
    // and 10 gives -990 * 4 = -3960. Above 1000 the level stays at 0, and a volume of 0 drops to
    // -10000, which is silence.
    const struct {
        LONG volume;
        LONG gain;
    } volumes[] = {{1000, 0}, {500, -2000}, {1500, 0}, {0, -10000}, {10, -3960}};
    for (const auto& volume : volumes) {
        settings.volume = volume.volume;
        engine_.SendCommand(ecSetVolume);
        EXPECT_EQ(level(), volume.gain) << volume.volume;
    }

    settings.volume = 500;
    // Muting silences the renderer but leaves the stored volume alone, so unmuting returns to the
    // -2000 of volume 500.
    engine_.SendCommand(ecMute);
    EXPECT_EQ(settings.mute, 1u);
    EXPECT_EQ(level(), -10000);
    engine_.SendCommand(ecUnmute);
    EXPECT_EQ(level(), -2000);
    // A paused item is silent whatever the volume.
    ASSERT_TRUE(graph.Pause());
    engine_.SendCommand(ecSetVolume);
    EXPECT_EQ(level(), -10000);
}

TEST_F(EngineCommandsTest, DvdRowsGoToTheDvdEngine)
{
    engine_test::FakeDvdEngine dvd;
    dvd.duration = 3600 * kCommandSecond;
    // Ten seconds before the end, a skip of 30 s would overshoot, so the seek goes to one second
    // before the end, as it does for a file. The replay from 10 s stops at 0.
    dvd.position = dvd.duration - 10 * kCommandSecond;
    probe_.UseDvd(&dvd);
    probe_.Playing(emkDvd);
    record_.TakeEvents();

    engine_.SendCommand(ecSkip, 30);
    dvd.position = 10 * kCommandSecond;
    engine_.SendCommand(ecReplay, 30);
    EXPECT_EQ(dvd.seeks, (std::vector<std::int64_t>{dvd.duration - kCommandSecond, 0}));

    // An action without a menu key answers 0, and neither a key nor an event comes of it.
    EXPECT_EQ(engine_.SendCommand(ecDvdMenuAction, 5), 0);
    EXPECT_TRUE(dvd.menuKeys.empty());
    EXPECT_TRUE(record_.TakeEvents().empty());
    EXPECT_EQ(engine_.SendCommand(ecDvdMenuAction, 2), TRUE);
    EXPECT_EQ(dvd.menuKeys, std::vector<int>{dmkUp});
    EXPECT_EQ(record_.TakeEvents(), std::vector<std::string>{"player.playspeedchange"});

    // A go-to of a title and chapter without a time jumps to the chapter's start.
    const HANDLE taken = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // The go-to is carried out on a worker thread. The event tells the test when the worker has
    // taken it, so that the jumps are not read too early.
    engine_test_seams::goToTaken = [taken](std::int64_t) { SetEvent(taken); };
    engine_.RequestGoTo(L"T:2 C:5", L"");
    EXPECT_EQ(WaitForSingleObject(taken, INFINITE), WAIT_OBJECT_0);
    // The jump holds title 2, chapter 5 and zeros for the time that was not given.
    EXPECT_EQ(dvd.jumps, (std::vector<std::array<int, 5>>{{2, 5, 0, 0, 0}}));

    // Stopped, the same rows do nothing.
    probe_.Reset();
    EXPECT_EQ(engine_.SendCommand(ecDvdMenuAction, 2), 0);
    EXPECT_EQ(dvd.menuKeys.size(), 1u);
    // The worker stops before the hook is cleared and the event closed, because the hook uses that
    // handle. TearDown stops the threads again, so a second stop has to be harmless.
    engine_.StopThreads();
    engine_test_seams::goToTaken = nullptr;
    CloseHandle(taken);
}

TEST_F(EngineCommandsTest, TheCdTrackTextNamesTheTrackWithTwoDigits)
{
    engine_test::FakeCdPlayer cd;
    cd.order = {3, 6, 1};
    // The current entry is an index into the playing order, counted from zero: entry 1 of 3, 6, 1
    // is track 6.
    cd.current = 1;
    probe_.UseCd(&cd);
    probe_.Playing(emkAudioCd);

    int track = -1;
    engine_.SendCommand(ecGetCurrentCdTrack, reinterpret_cast<LONG_PTR>(&track));
    EXPECT_EQ(track, 6);
    // Tracks also count from zero inside the engine, so the text shows 6 as 07. The space at the
    // end is part of the text.
    EXPECT_EQ(TextOf(ecGetMediaTimeText), L"T:07 ");
}

} // namespace
