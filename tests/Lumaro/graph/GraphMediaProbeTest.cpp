// The media probe over a private graph: what it reads of films and songs, where it
// grabs a still, the sound it taps, its fixed answers as a graph owner, the files it
// refuses, and its agreement with the probe over FFmpeg on the same files.
#include "Lumaro/graph/GraphMediaProbe.h"
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/graph/filters/FilterControls.h"
#include "common/playback/FilterPrefs.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/gfx/Bitmap.h"
#include "platform/text/Utf.h"
#include "support/ColourClip.h"
#include "support/MediaFileSamples.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr double kUnitsPerSecond = 1e7;

// The program-wide filter preferences handed to every probe while a test runs, and the
// folders the test's files go to.
class ProbeSetting {
protected:
    ProbeSetting()
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        EXPECT_EQ(RegisterGraphLibrary(), S_OK);
        GraphMediaProbe::SetFilterPrefs(&prefs_);
    }
    ~ProbeSetting() { GraphMediaProbe::SetFilterPrefs(nullptr); }

    std::wstring Make(const char* name, const std::string& arguments)
    {
        const std::string path = fixtures_.File(name);
        EXPECT_TRUE(test_support::RunFfmpeg(arguments + " '" + path + "'"));
        return Utf8ToWide(path);
    }

    FilterPrefs prefs_;
    folder_test::IsolatedFolders folders_;
    test_support::TemporaryFolder fixtures_{"lumaro-graph-probe"};
};

class GraphMediaProbeTest : public testing::Test, protected ProbeSetting {};

// Hands out the blocks' sizes until it has the count it wants.
class CountingConsumer : public AudioTapConsumer {
public:
    explicit CountingConsumer(size_t wanted) : wanted_(wanted) {}

    LONG OnBlock(const BYTE* block, DWORD size) override
    {
        sizes.push_back(size);
        for (DWORD at = 0; at < size; ++at)
            sound = sound || block[at] != 0;
        return sizes.size() < wanted_ ? 1 : 0;
    }

    std::vector<DWORD> sizes;
    bool sound = false;

private:
    size_t wanted_;
};

TEST_F(GraphMediaProbeTest, GrabsAtHalfTheDurationUpTo120SecondsFittedIntoTheThumbnail)
{
    const struct {
        const char* name;
        int seconds;
        // The one green second of the clip, where the still must come from.
        int green;
        const char* size;
        DWORD width;
        DWORD height;
    } films[] = {
        {"hundred.mp4", 100, 50, "640x480", 300, 225},
        {"ten-minutes.mp4", 600, 120, "64x48", 64, 48},
    };
    for (const auto& film : films) {
        SCOPED_TRACE(film.name);
        const std::string path = fixtures_.File(film.name);
        ASSERT_TRUE(test_support::MakeColourClip(path, film.seconds, film.green, film.size, 5, 25));
        MediaProbePtr probe;
        ASSERT_EQ(GraphMediaProbe::Create(0, Utf8ToWide(path).c_str(), &probe), S_OK);
        EXPECT_NEAR(probe->GetDuration() / kUnitsPerSecond, film.seconds, 0.5);

        const std::wstring still = Utf8ToWide(fixtures_.File("still.jpg"));
        ThumbnailRecord frame;
        ASSERT_EQ(probe->GrabFrame(still.c_str(), &frame), S_OK);
        EXPECT_EQ(frame.path, still);
        EXPECT_EQ(frame.width, film.width);
        EXPECT_EQ(frame.height, film.height);
        EXPECT_EQ(frame.size, std::filesystem::file_size(WideToUtf8(still)));
        EXPECT_TRUE(frame.source);
        std::unique_ptr<Bitmap> picture;
        ASSERT_EQ(Bitmap::FromFile(still, &picture), S_OK);
        EXPECT_EQ(picture->GetWidth(), static_cast<int>(film.width));
        EXPECT_EQ(test_support::CentreColour(*picture), test_support::ClipColour::Green);
    }
}

TEST_F(GraphMediaProbeTest, AFilmWithoutAThirdFrameIsGrabbedAtItsStart)
{
    // Two pictures, red then green: the wait for the first frames ends without one, so
    // the still is the one at 0, not the one at half the duration.
    const std::string path = fixtures_.File("two-frames.mp4");
    ASSERT_TRUE(test_support::MakeColourClip(path, 2, 1, "64x48", 1, 1));
    MediaProbePtr probe;
    ASSERT_EQ(GraphMediaProbe::Create(0, Utf8ToWide(path).c_str(), &probe), S_OK);
    const std::wstring still = Utf8ToWide(fixtures_.File("start.jpg"));
    ThumbnailRecord frame;
    ASSERT_EQ(probe->GrabFrame(still.c_str(), &frame), S_OK);
    std::unique_ptr<Bitmap> picture;
    ASSERT_EQ(Bitmap::FromFile(still, &picture), S_OK);
    EXPECT_EQ(test_support::CentreColour(*picture), test_support::ClipColour::Red);
}

TEST_F(GraphMediaProbeTest, ASongOpensWithItsDurationAndTitleButGivesNoStill)
{
    // As the player's preferences have it: MP3 files open in the reader that names the
    // header's title.
    const std::string prefs = fixtures_.File("prefs.xml");
    std::ofstream(prefs) << "<?xml version=\"1.0\"?><prefs><filetype name=\"MP3\" ext=\"mp3\">"
                            "<filter name=\"WM ASF Reader\" clsid=\"187463A0-5BB7-11D3-ACBE-0080C75E246E\"/>"
                            "</filetype></prefs>";
    prefs_.Load(Utf8ToWide(prefs));
    prefs_.BuildIndexes();
    const auto& samples = test_support::MediaFileSamples();
    const std::wstring path = Make("cbr.mp3", samples.front().arguments);
    MediaProbePtr probe;
    ASSERT_EQ(GraphMediaProbe::Create(1, path.c_str(), &probe), S_OK);
    EXPECT_NEAR(probe->GetDuration() / kUnitsPerSecond, 6.0, 0.05);
    EXPECT_STREQ(probe->GetTitle(), L"Cbr Song");
    EXPECT_EQ(probe->GetSampleRate(), 44100);
    EXPECT_EQ(probe->GetChannels(), 2);
    // The MP3 format names no sample width.
    EXPECT_EQ(probe->GetBitsPerSample(), 16);
    EXPECT_EQ(probe->GetWidth(), 0);
    EXPECT_EQ(probe->GetHeight(), 0);
    EXPECT_EQ(probe->FillAlbum(nullptr), S_OK);
    const std::wstring still = Utf8ToWide(fixtures_.File("song.jpg"));
    ThumbnailRecord frame;
    EXPECT_EQ(probe->GrabFrame(still.c_str(), &frame), E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(WideToUtf8(still)));
    EXPECT_TRUE(frame.path.empty());
}

TEST_F(GraphMediaProbeTest, AMissingFileOrNoPreferencesGiveNoProbe)
{
    const std::wstring missing = Utf8ToWide(fixtures_.File("missing.mp4"));
    MediaProbePtr probe;
    EXPECT_EQ(GraphMediaProbe::Create(0, missing.c_str(), &probe), E_FAIL);
    EXPECT_FALSE(probe);

    const std::wstring song = Make("tone.wav", "-f lavfi -i sine=sample_rate=44100:duration=2 -ac 2 -c:a pcm_s16le");
    GraphMediaProbe::SetFilterPrefs(nullptr);
    EXPECT_EQ(GraphMediaProbe::Create(1, song.c_str(), &probe), E_UNEXPECTED);
    EXPECT_FALSE(probe);
    GraphMediaProbe::SetFilterPrefs(&prefs_);
    EXPECT_EQ(GraphMediaProbe::Create(1, song.c_str(), &probe), S_OK);
    ASSERT_TRUE(probe);
    // A file without a title answers an empty text.
    ASSERT_NE(probe->GetTitle(), nullptr);
    EXPECT_STREQ(probe->GetTitle(), L"");
}

TEST_F(GraphMediaProbeTest, TapsTheSoundOfAStereoSongInBlocks)
{
    const std::wstring path =
        Make("stereo.wav", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 -ac 2 -c:a pcm_s16le");
    MediaProbePtr probe;
    ASSERT_EQ(GraphMediaProbe::Create(1, path.c_str(), &probe), S_OK);
    auto* graphProbe = dynamic_cast<GraphMediaProbe*>(probe.get());
    ASSERT_NE(graphProbe, nullptr);
    CountingConsumer consumer(4);
    EXPECT_EQ(graphProbe->TapAudio(4096, &consumer), S_OK);
    EXPECT_EQ(consumer.sizes, std::vector<DWORD>(4, 4096));
    EXPECT_TRUE(consumer.sound);

    // A film's probe (output kind 512) renders no sound: there is nothing to tap.
    const std::string film = fixtures_.File("film.mp4");
    ASSERT_TRUE(test_support::MakeColourClip(film, 2, 1, "64x48", 5, 5));
    MediaProbePtr filmProbe;
    ASSERT_EQ(GraphMediaProbe::Create(0, Utf8ToWide(film).c_str(), &filmProbe), S_OK);
    CountingConsumer nobody(1);
    EXPECT_EQ(dynamic_cast<GraphMediaProbe*>(filmProbe.get())->TapAudio(4096, &nobody), E_FAIL);
    EXPECT_TRUE(nobody.sizes.empty());
}

// An AAC song in MP4 with a title; with account, its title atom becomes the account id
// atom "apID".
std::wstring AacSong(test_support::TemporaryFolder& folder, const char* name, bool account)
{
    const std::string path = folder.File(name);
    EXPECT_TRUE(test_support::RunFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2 -c:a aac "
                                        "-metadata title=Song '"
                                        + path + "'"));
    if (account) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        const size_t at = bytes.find("\xA9nam");
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos)
            bytes.replace(at, 4, "apID");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    return Utf8ToWide(path);
}

TEST_F(GraphMediaProbeTest, AnswersItsGraphAsAProbeAndRefusesAccountSongs)
{
    const GUID subtitleFilters[] = {
        MakeGuid("D3CD7858-971A-4838-ACEC-40CA5D529DC8"),
        MakeGuid("93A22E7A-5091-45EF-BA61-6DA26156A5D0"),
        MakeGuid("9852A670-F845-491B-9BE6-EBD841B8A613"),
    };
    const GUID someCategory = MakeGuid("57F2DB8B-E6BB-4513-9D43-DCD2A6593125");
    const GUID otherFilter = MakeGuid("0F40E1E5-4F79-4988-B1A9-CC98794E6B55");
    // A song for an audio item's probe, a film for any other.
    const std::wstring song = AacSong(fixtures_, "song.m4a", false);
    const std::string film = fixtures_.File("film.mp4");
    ASSERT_TRUE(test_support::MakeColourClip(film, 2, 1, "64x48", 5, 5));

    for (const int audioFlag : {1, 0}) {
        SCOPED_TRACE(audioFlag);
        MediaProbePtr probe;
        ASSERT_EQ(GraphMediaProbe::Create(audioFlag, audioFlag ? song.c_str() : Utf8ToWide(film).c_str(), &probe),
                  S_OK);
        GraphHost* host = dynamic_cast<GraphMediaProbe*>(probe.get());
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->GetOutputKind(), audioFlag ? 256 : 512);
        EXPECT_EQ(host->GetUserAspectRatio(), 1.0f);
        EXPECT_EQ(host->IsAbortRequested(), 0);
        EXPECT_EQ(host->OnVideoFormatKnown(true), S_OK);
        EXPECT_EQ(host->OnXcardOutputReset(true), S_OK);
        EXPECT_EQ(host->Stop(1, 1, 1), S_OK);
        EXPECT_EQ(host->GetFilterPrefs(), &prefs_);
        for (const GUID& filter : subtitleFilters) {
            for (const int flags : {0, 1}) {
                EXPECT_EQ(host->ShouldSkipFilter(flags, flags, filter, GUID_NULL), 1);
                EXPECT_EQ(host->ShouldSkipFilter(flags, flags, filter, someCategory), 0);
            }
        }
        EXPECT_EQ(host->ShouldSkipFilter(0, 0, otherFilter, GUID_NULL), 0);
        IUnknown* subtitleFilter = nullptr;
        host->GetSubtitleFilter(&subtitleFilter);
        EXPECT_EQ(subtitleFilter, nullptr);
        long width = 720;
        long height = 576;
        host->GetTvFrameSize(1, &width, &height);
        EXPECT_EQ(width, 720);
        EXPECT_EQ(height, 576);
    }

    const std::wstring account = AacSong(fixtures_, "account.m4a", true);
    MediaProbePtr refused;
    EXPECT_EQ(GraphMediaProbe::Create(1, account.c_str(), &refused), E_FAIL);
    EXPECT_FALSE(refused);
}

// Both probes over the files that the FFmpeg probe's own table checks against ffprobe,
// within that table's tolerances. Where they are specified apart they are not compared:
// the graph reads 16 bits per sample when the format gives none, the audio format's
// declared bit rate, the video header's bit rate and the coded picture size; the FFmpeg
// probe the container's bit rate and the display size.
// The first audio stream's declared bit rate as ffprobe reports it; 0 without one.
double StreamBitRate(const std::string& path)
{
    const nlohmann::json probe = nlohmann::json::parse(test_support::FfprobeJson(path));
    for (const nlohmann::json& stream : probe["streams"]) {
        if (stream["codec_type"] == "audio")
            return stream.contains("bit_rate") ? std::atof(stream["bit_rate"].get<std::string>().c_str()) : 0.0;
    }
    return 0;
}

class GraphMediaProbeAgreementTest : public testing::TestWithParam<test_support::MediaFileSample>,
                                     protected ProbeSetting {};

TEST_P(GraphMediaProbeAgreementTest, AgreesWithTheFfmpegProbe)
{
    const test_support::MediaFileSample& sample = GetParam();
    const std::wstring path = Make(sample.name, sample.arguments);
    const int audioFlag = sample.audio ? 1 : 0;
    MediaProbePtr ffmpeg;
    ASSERT_EQ(MediaProbe::Create(audioFlag, path.c_str(), &ffmpeg), S_OK);
    MediaProbePtr graph;
    ASSERT_EQ(GraphMediaProbe::Create(audioFlag, path.c_str(), &graph), S_OK);

    EXPECT_NEAR(graph->GetDuration() / kUnitsPerSecond, ffmpeg->GetDuration() / kUnitsPerSecond, 0.05);
    EXPECT_EQ(graph->GetSampleRate(), ffmpeg->GetSampleRate());
    EXPECT_EQ(graph->GetChannels(), ffmpeg->GetChannels());
    if (sample.audio) {
        // The graph reads the audio format's average byte rate: the stream's declared
        // rate, which the container's rate matches only where the stream is all there
        // is to the file at a steady rate.
        const std::string name = sample.name;
        const bool declaredRate = name == "tone.m4a" || name == "tone.flac" || name == "tone.ogg" || name == "tone.wma";
        const double expected = declaredRate ? StreamBitRate(WideToUtf8(path)) : ffmpeg->GetBitRate();
        EXPECT_NEAR(graph->GetBitRate(), expected, expected * 0.02 + 1);
    } else if (sample.squarePixels) {
        EXPECT_EQ(graph->GetWidth(), ffmpeg->GetWidth());
        EXPECT_EQ(graph->GetHeight(), ffmpeg->GetHeight());
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, GraphMediaProbeAgreementTest, testing::ValuesIn(test_support::MediaFileSamples()),
                         [](const testing::TestParamInfo<test_support::MediaFileSample>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (c == '.')
                                     c = '_';
                             }
                             return name;
                         });

} // namespace
