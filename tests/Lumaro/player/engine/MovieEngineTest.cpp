// The movie engine on ffmpeg-made AAC movies: its volume, clamped skips and refusal of
// protected tracks, and the engine's route for movies with an account atom: start
// events, the movie's tone on the audio output, the start rule near the end, the end of
// the movie, and protected files.
#include "Lumaro/player/engine/MovieEngine.h"
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/player/cd/DiskOutput.h"
#include "Lumaro/player/engine/EngineTestFrame.h"
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "Lumaro/player/engine/StubEnginePlayer.h"
#include "Lumaro/shell/RecordingParts.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kUnitsPerSecond = 10000000;

// An AAC movie of the given length; its title atom becomes the account atom ("apID")
// and, when asked, its sample entry "mp4a" becomes a protected one.
std::wstring Movie(test_support::TemporaryFolder& folder, const char* name, int seconds, const char* sampleEntry)
{
    const std::string path = folder.File(name);
    EXPECT_TRUE(
        test_support::RunFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=8000:duration=" + std::to_string(seconds)
                                + " -c:a aac -b:a 16k -metadata title=Lumaro '" + path + "'"));
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const auto replace = [&bytes](const std::string& from, const std::string& to) {
        const size_t at = bytes.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            bytes.replace(at, from.size(), to);
    };
    replace("\xA9nam", "apID");
    if (sampleEntry)
        replace("mp4a", sampleEntry);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return Utf8ToWide(path);
}

TEST(MovieEngineTest, VolumeSkipsAndProtectedTracks)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(RegisterGraphLibrary(), S_OK);
    test_support::TemporaryFolder folder{"lumaro-movie-engine"};
    const std::wstring movie = Movie(folder, "song.mp4", 10, nullptr);
    const std::wstring protectedMovie = Movie(folder, "bought.mp4", 2, "drms");
    EXPECT_FALSE(Mp4HasEncryptedTrack(movie));
    EXPECT_TRUE(Mp4HasEncryptedTrack(protectedMovie));

    MovieEngine engine(nullptr);
    EXPECT_EQ(engine.Play(0), E_FAIL);
    EXPECT_EQ(engine.Open(protectedMovie), E_FAIL);
    ASSERT_EQ(engine.Open(movie), S_OK);
    std::int64_t duration = 0;
    engine.GetDuration(&duration);
    EXPECT_NEAR(static_cast<double>(duration), 10.0 * kUnitsPerSecond, 0.2 * kUnitsPerSecond);
    std::wstring text;
    engine.GetDurationText(&text);
    EXPECT_EQ(text, L"00:00:10");

    engine.SetVolume(false, 100);
    EXPECT_EQ(engine.MovieVolume(), 39);
    engine.SetVolume(true, 100);
    EXPECT_EQ(engine.MovieVolume(), -39);

    std::int64_t position = -1;
    engine.SkipForward(100);
    engine.GetPosition(&position);
    EXPECT_EQ(position, duration - kUnitsPerSecond);
    engine.SkipBack(100);
    engine.GetPosition(&position);
    EXPECT_EQ(position, 0);
    engine.Close();
    engine.GetDuration(&duration);
    EXPECT_EQ(duration, 0);
}

class MovieRouteTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(RegisterGraphLibrary(), S_OK);
    }

    void SetUp() override
    {
        ASSERT_NE(window_.Get(), nullptr);
        engine_.Attach(&frame_, window_.Get());
        ASSERT_EQ(engine_.Start(osmOverlay, L"", L""), S_OK);
    }

    void TearDown() override { engine_.StopThreads(); }

    HRESULT Play(const std::wstring& path)
    {
        PlayRequest request;
        request.type = prtItem;
        request.path = path;
        return engine_.StartPlay(&request, &frame_);
    }

    folder_test::IsolatedFolders folders_;
    test_support::TemporaryFolder fixtures_{"lumaro-movie-route"};
    engine_test::FrameRecord record_{fixtures_.File("record.txt")};
    engine_test::StubEnginePlayer player_;
    shell_test::RecordingFrame frame_{nullptr};
    PlaybackEngine engine_{&player_};
    engine_test::NoticeWindow window_{engine_, &frame_};
};

TEST_F(MovieRouteTest, AMovieWithAnAccountAtomPlaysToItsEndThroughTheMovieEngine)
{
    ASSERT_EQ(Play(Movie(fixtures_, "song.mp4", 1, nullptr)), S_OK);
    EXPECT_TRUE(engine_.IsQuickTimeActive());
    EXPECT_TRUE(engine_.HasAudio());
    EXPECT_FALSE(engine_.HasVideo());
    EXPECT_EQ(record_.TakeEvents(), (std::vector<std::string>{"player.preplay", "player.startplayaudio"}));
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    const std::vector<std::string> events = record_.TakeEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "player.stop");
}

TEST_F(MovieRouteTest, TheMoviesToneIsHeardOnTheAudioOutput)
{
    // SDL2's disk driver writes what the renderer plays as 48 kHz stereo floats; the
    // file is complete once the stop at the movie's end closed the renderer.
    const std::string sound = fixtures_.File("sound.raw");
    folder_test::ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
    folder_test::ScopedEnvironment output("SDL_DISKAUDIOFILE", sound);
    ASSERT_EQ(Play(Movie(fixtures_, "tone.mp4", 2, nullptr)), S_OK);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    const std::vector<std::string> events = record_.TakeEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "player.stop"), events.end());

    const std::vector<float> samples = cd_test::ReadDiskOutput(sound);
    // The default volume of 50 % is the movie volume 19 of 256: the tone's peaks of 1/8
    // come out below 0.01.
    const auto heard = [](float sample) { return std::fabs(sample) > 0.001f; };
    // More than a second of the two-second tone, both channels.
    EXPECT_GT(std::count_if(samples.begin(), samples.end(), heard), 48000 * 2);
    EXPECT_NEAR(cd_test::SineFrequency(samples), 440.0, 10.0);
}

TEST_F(MovieRouteTest, AStartNearTheEndStartsOverAndOtherwiseWhereAsked)
{
    const std::wstring movie = Movie(fixtures_, "long.mp4", 600, nullptr);
    // Six minutes before the end: there.
    player_.startSeconds = 240;
    ASSERT_EQ(Play(movie), S_OK);
    EXPECT_TRUE(engine_.IsQuickTimeActive());
    EXPECT_GE(engine_.GetPosition(), 240 * kUnitsPerSecond);
    engine_.Stop(0, 0);

    // Four minutes before the end: from the start.
    player_.startSeconds = 360;
    ASSERT_EQ(Play(movie), S_OK);
    EXPECT_LT(engine_.GetPosition(), 60 * kUnitsPerSecond);
}

TEST_F(MovieRouteTest, AProtectedMovieFails)
{
    EXPECT_TRUE(FAILED(Play(Movie(fixtures_, "bought.mp4", 1, "drms"))));
    EXPECT_FALSE(engine_.IsQuickTimeActive());
    const std::vector<std::string> events = record_.TakeEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), "player.playbackfailure");
}

} // namespace
