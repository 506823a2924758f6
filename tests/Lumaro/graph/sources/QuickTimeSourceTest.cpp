// The QuickTime source over ffmpeg-made MOV and MP4 movies: which pins a movie gets,
// mono sound as stereo, 5.1 sound on surround and stereo speakers, pictures in display
// order, frames dropped to the next sync sample under lateness, and the network open's
// unknown duration and abort.
#include "Lumaro/graph/sources/QuickTimeSource.h"

#include "Lumaro/graph/sources/SplitterTestHelpers.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Formats.h"
#include "platform/dshow/core/Guids.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

using splitter_test::ReceivedSample;
using splitter_test::RecordingSink;

// A movie played on surround speakers.
class SurroundQuickTimeSource : public QuickTimeSource {
protected:
    bool SurroundSpeakers() override { return true; }
};

// The filter and a recording sink on each of its pins.
struct QuickTimeChain {
    ~QuickTimeChain()
    {
        for (auto& sink : sinks)
            sink->Stop();
        filter->Stop();
        for (std::size_t index = 0; index < sinks.size(); ++index) {
            sinks[index]->Input()->Disconnect();
            filter->GetPin(static_cast<int>(index))->Disconnect();
        }
    }
    void Connect()
    {
        for (int index = 0; index < filter->GetPinCount(); ++index) {
            auto sink = MakeComObject<RecordingSink>();
            ASSERT_EQ(filter->GetPin(index)->Connect(sink->Input(), nullptr), S_OK);
            sinks.push_back(sink);
        }
    }
    bool RunToEnd()
    {
        for (auto& sink : sinks)
            sink->Run(0);
        if (FAILED(filter->Run(0)))
            return false;
        for (auto& sink : sinks) {
            if (!sink->WaitFor([](const auto&, bool ended) { return ended; }))
                return false;
        }
        return true;
    }

    ComPtr<QuickTimeSource> filter = MakeComObject<QuickTimeSource>();
    std::vector<ComPtr<RecordingSink>> sinks;
};

// The 16-bit samples of every received buffer, in order.
std::vector<std::int16_t> SamplesOf(const std::vector<ReceivedSample>& received)
{
    std::vector<std::int16_t> samples;
    for (const ReceivedSample& sample : received) {
        const std::size_t at = samples.size();
        samples.resize(at + sample.bytes.size() / 2);
        std::memcpy(samples.data() + at, sample.bytes.data(), sample.bytes.size() / 2 * 2);
    }
    return samples;
}

// The brightness of each received UYVY picture (its first Y byte).
std::vector<int> BrightnessOf(const std::vector<ReceivedSample>& received)
{
    std::vector<int> levels;
    for (const ReceivedSample& sample : received)
        levels.push_back(sample.bytes.size() > 1 ? static_cast<unsigned char>(sample.bytes[1]) : -1);
    return levels;
}

class QuickTimeSourceTest : public ::testing::Test {
protected:
    // Load asks the default sound device for its speakers.
    void SetUp() override { ::setenv("SDL_AUDIODRIVER", "dummy", 1); }

    std::string Make(const std::string& name, const std::string& recipe)
    {
        const std::string path = folder_.File(name);
        EXPECT_TRUE(test_support::RunFfmpeg(recipe + " '" + path + "'")) << name;
        return path;
    }
    // One second of 32x32 pictures at 25 a second, picture N of brightness 8 x N, with
    // B-frames and a sync sample every 10 pictures.
    std::string MakeCountingPictures()
    {
        return Make("pictures.mov",
                    "-f lavfi -i color=black:size=32x32:rate=25:duration=1,geq=lum=N*8:cb=128:cr=128 -c:v libx264 "
                    "-qp 1 -pix_fmt yuv420p -x264-params keyint=10:min-keyint=10:scenecut=0:bframes=2:b-adapt=0 "
                    "-f mov");
    }
    // Half a second of 5.1 AAC: a tone on the front left and a loud low tone on the LFE.
    std::string MakeSurroundSound()
    {
        return Make("surround.mp4",
                    "-f lavfi -i 'aevalsrc=0.5*sin(2*PI*440*t)|0|0|0.8*sin(2*PI*50*t)|0|0:s=48000:d=0.5:c=5.1' "
                    "-c:a aac -f mp4");
    }

    test_support::TemporaryFolder folder_{"lumaro-quicktime"};
};

TEST_F(QuickTimeSourceTest, SoundOnlyMovieGetsOnlyTheAudioPinAndMonoPlaysAsStereoAtHalfPower)
{
    const std::string path = Make("mono.mov", "-f lavfi -i aevalsrc=0.5:s=8000:d=0.3 -c:a pcm_s16le -f mov");
    QuickTimeChain chain;
    ASSERT_EQ(chain.filter->Load(Utf8ToWide(path).c_str(), nullptr), S_OK);
    ASSERT_EQ(chain.filter->GetPinCount(), 1);
    EXPECT_EQ(chain.filter->GetPin(0)->Name(), L"OutputAudio");
    EXPECT_EQ(chain.filter->Load(Utf8ToWide(path).c_str(), nullptr), VFW_E_ALREADY_CONNECTED);
    LONGLONG total = 0;
    LONGLONG current = 0;
    ASSERT_EQ(chain.filter->QueryProgress(&total, &current), S_OK);
    EXPECT_EQ(current, total);
    EXPECT_NEAR(static_cast<double>(total), 3000000, 10000);

    chain.Connect();
    const auto* format = reinterpret_cast<const WAVEFORMATEX*>(chain.filter->GetPin(0)->CurrentMediaType().Format());
    EXPECT_EQ(format->nChannels, 2);
    ASSERT_TRUE(chain.RunToEnd());
    const std::vector<std::int16_t> samples = SamplesOf(chain.sinks[0]->Samples());
    ASSERT_EQ(samples.size(), 2u * 2400);
    // 0.5 of full scale on each side at 0.707.
    for (std::size_t i = 0; i < samples.size(); i += 2) {
        ASSERT_EQ(samples[i], samples[i + 1]) << i;
        ASSERT_NEAR(samples[i], 11585, 6) << i;
    }
}

TEST_F(QuickTimeSourceTest, SurroundSoundIsOfferedByLayoutOnSurroundSpeakersAndMixedWithoutTheLfeOnStereo)
{
    const std::string path = MakeSurroundSound();
    {
        auto surround = MakeComObject<SurroundQuickTimeSource>();
        ASSERT_EQ(surround->Load(Utf8ToWide(path).c_str(), nullptr), S_OK);
        ASSERT_EQ(surround->GetPinCount(), 1);
        CMediaType type;
        ASSERT_EQ(surround->GetPin(0)->GetMediaType(0, &type), S_OK);
        const auto* extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(type.Format());
        ASSERT_GE(type.FormatLength(), sizeof(WAVEFORMATEXTENSIBLE));
        EXPECT_EQ(extensible->Format.wFormatTag, 0xFFFE);
        EXPECT_EQ(extensible->Format.nChannels, 6);
        EXPECT_EQ(extensible->dwChannelMask, 0x3Fu);
        ASSERT_EQ(surround->GetPin(0)->GetMediaType(1, &type), S_OK);
        EXPECT_EQ(reinterpret_cast<const WAVEFORMATEX*>(type.Format())->wFormatTag, 1);
    }

    // The dummy sound device is a stereo one.
    QuickTimeChain chain;
    ASSERT_EQ(chain.filter->Load(Utf8ToWide(path).c_str(), nullptr), S_OK);
    CMediaType type;
    ASSERT_EQ(chain.filter->GetPin(0)->GetMediaType(0, &type), S_OK);
    EXPECT_EQ(reinterpret_cast<const WAVEFORMATEX*>(type.Format())->wFormatTag, 1);
    EXPECT_EQ(reinterpret_cast<const WAVEFORMATEX*>(type.Format())->nChannels, 2);
    EXPECT_EQ(chain.filter->GetPin(0)->GetMediaType(1, &type), VFW_S_NO_MORE_ITEMS);
    chain.Connect();
    ASSERT_TRUE(chain.RunToEnd());
    const std::vector<std::int16_t> samples = SamplesOf(chain.sinks[0]->Samples());
    ASSERT_GT(samples.size(), 2u * 20000);
    double left = 0;
    double right = 0;
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
        left += static_cast<double>(samples[i]) * samples[i];
        right += static_cast<double>(samples[i + 1]) * samples[i + 1];
    }
    // The tone on the left; the LFE, had it been mixed in, would be as loud on the right.
    EXPECT_GT(std::sqrt(left / (samples.size() / 2)), 8000);
    EXPECT_LT(std::sqrt(right / (samples.size() / 2)), 500);
}

TEST_F(QuickTimeSourceTest, PicturesComeOutInDisplayOrderFromTheSeekAndSkipToTheNextSyncSampleWhenLate)
{
    const std::string path = MakeCountingPictures();
    {
        QuickTimeChain chain;
        ASSERT_EQ(chain.filter->Load(Utf8ToWide(path).c_str(), nullptr), S_OK);
        ASSERT_EQ(chain.filter->GetPinCount(), 1);
        EXPECT_EQ(chain.filter->GetPin(0)->Name(), L"OutputVideo");
        chain.Connect();
        EXPECT_EQ(chain.filter->GetPin(0)->CurrentMediaType().subtype, MEDIASUBTYPE_UYVY);
        ASSERT_TRUE(chain.RunToEnd());
        const auto received = chain.sinks[0]->Samples();
        const std::vector<int> levels = BrightnessOf(received);
        ASSERT_EQ(levels.size(), 25u);
        for (std::size_t i = 0; i < levels.size(); ++i) {
            EXPECT_NEAR(levels[i], 8 * static_cast<int>(i), 2) << i;
            EXPECT_EQ(received[i].start, static_cast<REFERENCE_TIME>(i) * 400000) << i;
        }
    }

    // A start at 0.5 s plays from the sync sample before it, timed from the start.
    {
        QuickTimeChain chain;
        ASSERT_EQ(chain.filter->Load(Utf8ToWide(path).c_str(), nullptr), S_OK);
        chain.Connect();
        ComPtr<IMediaSeeking> seeking;
        ASSERT_EQ(chain.filter->GetPin(0)->QueryInterface(IMediaSeeking::Iid,
                                                          reinterpret_cast<void**>(seeking.GetAddressOf())),
                  S_OK);
        LONGLONG start = 5000000;
        ASSERT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
                  S_OK);
        ASSERT_TRUE(chain.RunToEnd());
        const auto received = chain.sinks[0]->Samples();
        const std::vector<int> levels = BrightnessOf(received);
        ASSERT_EQ(levels.size(), 15u);
        EXPECT_NEAR(levels.front(), 80, 2);
        EXPECT_EQ(received.front().start, -1000000);
        EXPECT_NEAR(levels.back(), 192, 2);
    }

    // Four reports of 0.6 s once the third picture is in: the pictures up to the next
    // sync sample (the eleventh) are skipped.
    QuickTimeChain chain;
    ASSERT_EQ(chain.filter->Load(Utf8ToWide(path).c_str(), nullptr), S_OK);
    chain.Connect();
    ComPtr<IQualityControl> quality;
    ASSERT_EQ(
        chain.filter->GetPin(0)->QueryInterface(IQualityControl::Iid, reinterpret_cast<void**>(quality.GetAddressOf())),
        S_OK);
    chain.sinks[0]->SetOnSample([&](std::size_t received) {
        if (received != 3)
            return;
        for (int report = 0; report < 4; ++report)
            quality->Notify(chain.filter.Get(), Quality{Famine, 1000, 6000000, 0});
    });
    ASSERT_TRUE(chain.RunToEnd());
    const std::vector<int> levels = BrightnessOf(chain.sinks[0]->Samples());
    ASSERT_EQ(levels.size(), 18u);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const int picture = i < 3 ? static_cast<int>(i) : static_cast<int>(i) + 7;
        EXPECT_NEAR(levels[i], 8 * picture, 2) << i;
    }
}

TEST_F(QuickTimeSourceTest, NetworkMovieWithoutDurationAndAnAbortedOpen)
{
    // A fragmented movie sent without its length: its duration is not known.
    const std::string path = Make("live.mp4",
                                  "-f lavfi -i color=black:size=32x32:rate=25:duration=0.4 -c:v libx264 "
                                  "-movflags frag_keyframe+empty_moov -f mp4");
    std::ifstream file(path, std::ios::binary);
    const std::string movie((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(movie.empty());
    test_support::TestHttpServer server;
    ASSERT_NE(server.Port(), 0);
    test_support::HttpReply live;
    live.pathPrefix = "/live.mp4";
    live.repeat = true;
    live.headers = {"Content-Type: video/mp4"};
    live.chunks = {movie};
    server.Add(live);
    {
        QuickTimeChain chain;
        ASSERT_EQ(chain.filter->Load(Utf8ToWide(server.Url("/live.mp4")).c_str(), nullptr), S_OK);
        ASSERT_EQ(chain.filter->GetPinCount(), 1);
        LONGLONG total = 0;
        LONGLONG current = 0;
        EXPECT_EQ(chain.filter->QueryProgress(&total, &current), E_FAIL);
        ComPtr<IMediaSeeking> seeking;
        ASSERT_EQ(chain.filter->GetPin(0)->QueryInterface(IMediaSeeking::Iid,
                                                          reinterpret_cast<void**>(seeking.GetAddressOf())),
                  S_OK);
        LONGLONG duration = 0;
        EXPECT_EQ(seeking->GetDuration(&duration), E_FAIL) << duration;
    }

    // A server that never answers: the abort ends the open.
    test_support::HttpReply silent;
    silent.pathPrefix = "/silent.mov";
    silent.stallBeforeStatus = std::chrono::seconds(60);
    server.Add(silent);
    const std::size_t before = server.Requests().size();
    QuickTimeChain chain;
    std::thread abort([&] {
        server.WaitForRequests(before + 1);
        chain.filter->AbortOperation();
    });
    EXPECT_EQ(chain.filter->Load(Utf8ToWide(server.Url("/silent.mov")).c_str(), nullptr), E_FAIL);
    abort.join();
    EXPECT_EQ(chain.filter->GetPinCount(), 0);
}

} // namespace
