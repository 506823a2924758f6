// The DirectSound renderer in a graph behind a PCM source: on the disk driver the file
// holds the stream's samples, a 1 kHz tone at 1 kHz, and -600 hundredths of a decibel
// halve it (the balance on one side only); the graph's clock is the renderer's and
// follows the audio; without a device the graph still completes at the stream's pace;
// the registration lists the renderer for PCM pins.
#include "platform/dshow/installed/DirectSoundRenderer.h"
#include "platform/dshow/installed/GraphLayer.h"
#include "platform/dshow/installed/WaveParser.h"

#include "AudioTestHelpers.h"
#include "platform/com/Bstr.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/installed/InstalledAudioFilters.h"
#include "platform/fs/IsolatedFolders.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace audio_test;

namespace {

// Serves both for making the tone and for measuring the output. One second of sound is 48,000
// frames.
constexpr DWORD kRate = 48000;

// Plays generated tones through a real graph and chooses the audio driver by environment
// variables, which SDL reads when it opens its audio. Each test sets them before the graph runs,
// since they belong to the process and outlast a single test.
class DirectSoundRendererTest : public ::testing::Test {
protected:
    // A test may install a ManualClock that lives on its own stack. Resetting it here, also after
    // a failed ASSERT, keeps the next test from reaching a clock that no longer exists.
    void TearDown() override { SetCurrentClock(nullptr); }

    // A graph of a tone source and the renderer; the renderer stays reachable.
    void Build(double seconds, double amplitude = 0.5)
    {
        // The source delivers 16-bit stereo with the same tone on both channels, so any difference
        // between left and right in the output comes from the renderer.
        graph_ = MakeComObject<CFilterGraph>();
        source_ =
            MakeComObject<AudioBytesSource>(PcmType(false, 16, 2, kRate), Tone16(1000, amplitude, 2, kRate, seconds));
        renderer_ = MakeComObject<DirectSoundRenderer>();
        ASSERT_EQ(graph_->AddFilter(source_.Get(), L"Source"), S_OK);
        ASSERT_EQ(graph_->AddFilter(renderer_.Get(), L"Audio Renderer"), S_OK);
        ComPtr<IPin> out;
        ComPtr<IPin> in;
        ASSERT_EQ(source_->FindPin(L"1", out.GetAddressOf()), S_OK);
        ASSERT_EQ(renderer_->FindPin(L"In", in.GetAddressOf()), S_OK);
        ASSERT_EQ(graph_->ConnectDirect(out.Get(), in.Get(), nullptr), S_OK);
    }

    // Drops the test's references, so the filters can go before the output file is read.
    void Release()
    {
        graph_ = nullptr;
        source_ = nullptr;
        renderer_ = nullptr;
    }

    // Plays the whole tone on the disk driver at the volume; the output file's samples.
    std::vector<float> PlayToDisk(double seconds, LONG volume, const std::string& name, LONG balance = 0)
    {
        // The file name differs between the runs of one test, so a later run cannot be measured on
        // the output of an earlier one.
        const std::string output = folder_.File(name);
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        Build(seconds);
        ComPtr<IBasicAudio> audio;
        EXPECT_EQ(graph_.As(&audio), S_OK);
        // Volume and balance are set through the graph's IBasicAudio, not on the renderer, which
        // also checks that the graph passes them on. They are set before Run so that the first
        // frame already has them.
        EXPECT_EQ(audio->put_Volume(volume), S_OK);
        EXPECT_EQ(audio->put_Balance(balance), S_OK);
        EXPECT_EQ(graph_->Run(), S_OK);
        EXPECT_TRUE(renderer_->HasDevice());
        LONG code = 0;
        // The limit of 30 seconds only guards against a hang; the tones last a second at most.
        EXPECT_EQ(graph_->WaitForCompletion(30000, &code), S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
        EXPECT_EQ(graph_->Stop(), S_OK);
        Release();
        return DiskFloats(test_support::ReadBytes(output));
    }

    // Members are destroyed in reverse order, so the folders stay in place until the renderer,
    // source and graph are gone.
    folder_test::IsolatedFolders folders_;
    test_support::TemporaryFolder folder_;
    ComPtr<CFilterGraph> graph_;
    ComPtr<AudioBytesSource> source_;
    ComPtr<DirectSoundRenderer> renderer_;
};

// Length, pitch and level are checked together: a dropped part shortens the sound, a wrong rate
// shifts the frequency, and a wrong sample conversion changes the peak. At 48 kHz the 1024 frames
// allowed are about 21 ms.
TEST_F(DirectSoundRendererTest, TheDiskFileHoldsTheWholeToneAtItsPitch)
{
    const PlayedSound played = MeasureDiskSound(PlayToDisk(1.0, 0, "full.raw"), kRate);
    // Within one device buffer of the stream's length.
    EXPECT_NEAR(static_cast<double>(played.frames), kRate, 1024);
    EXPECT_NEAR(played.frequency, 1000, 10);
    EXPECT_NEAR(played.peak, 0.5, 0.01);
}

// Levels count in hundredths of a decibel, so -600 is 6 dB down: 10^(-6/20) = 0.501, which lies
// within 0.005 of one half. Peaks are compared with the full run, not with the tone's nominal
// amplitude, so a loss common to all runs cancels out.
TEST_F(DirectSoundRendererTest, MinusSixHundredthsOfADecibelHalveTheAmplitudeAndTheBalanceOneSide)
{
    const float full = MeasureDiskSound(PlayToDisk(0.5, 0, "full.raw"), kRate).peak;
    const float lowered = MeasureDiskSound(PlayToDisk(0.5, -600, "lowered.raw"), kRate).peak;
    // Keeps the ratios below from being taken against near silence.
    ASSERT_GT(full, 0.4f);
    EXPECT_NEAR(lowered / full, 0.5, 0.005);

    // The balance lowers the other side only.
    const PlayedSound right = MeasureDiskSound(PlayToDisk(0.5, 0, "right.raw", 600), kRate);
    EXPECT_NEAR(right.leftPeak / full, 0.5, 0.005);
    EXPECT_NEAR(right.rightPeak / full, 1.0, 0.005);
    const PlayedSound leftOnly = MeasureDiskSound(PlayToDisk(0.5, 0, "left.raw", -10000), kRate);
    EXPECT_NEAR(leftOnly.leftPeak / full, 1.0, 0.005);
    // At -10000 the other side must be exactly silent. A plain 100 dB reduction would still leave
    // 0.5 * 0.00001.
    EXPECT_EQ(leftOnly.rightPeak, 0.0f);
}

// Volume runs from -10000 to 0 and balance from -10000 to 10000, both ends included. The cases sit
// on the limits and one step beyond, and they need neither a graph nor a connection.
TEST_F(DirectSoundRendererTest, VolumeAndBalanceKeepTheirRanges)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto renderer = MakeComObject<DirectSoundRenderer>();
    const struct {
        LONG value;
        HRESULT volume;
        HRESULT balance;
    } cases[] = {{0, S_OK, S_OK},         {-10000, S_OK, S_OK},        {-10001, E_INVALIDARG, E_INVALIDARG},
                 {1, E_INVALIDARG, S_OK}, {10000, E_INVALIDARG, S_OK}, {10001, E_INVALIDARG, E_INVALIDARG}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(renderer->put_Volume(c.value), c.volume);
        EXPECT_EQ(renderer->put_Balance(c.value), c.balance);
    }
    // All cases went to the same renderer, so a refused value must leave the last accepted one in
    // place: -10000 for the volume and 10000 for the balance. The starting value of 1 shows that
    // the getters really write.
    LONG volume = 1;
    LONG balance = 1;
    EXPECT_EQ(renderer->get_Volume(&volume), S_OK);
    EXPECT_EQ(renderer->get_Balance(&balance), S_OK);
    EXPECT_EQ(volume, -10000);
    EXPECT_EQ(balance, 10000);
}

// With no audio device the renderer has to keep time by itself. The manual clock makes that exact:
// stream time passes only when the test advances it.
TEST_F(DirectSoundRendererTest, WithoutADeviceTheGraphCompletesAtTheStreamsPace)
{
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ManualClock clock;
    // Installed before the filters are made, so they see no other clock.
    SetCurrentClock(&clock);
    Build(2.0);
    ComPtr<IReferenceClock> referenceClock;
    ASSERT_EQ(renderer_->QueryInterface(IReferenceClock::Iid, reinterpret_cast<void**>(referenceClock.GetAddressOf())),
              S_OK);
    REFERENCE_TIME before = 0;
    ASSERT_EQ(referenceClock->GetTime(&before), S_OK);
    // A missing device is no error: Run succeeds and the renderer only reports that it has none.
    ASSERT_EQ(graph_->Run(), S_OK);
    EXPECT_FALSE(renderer_->HasDevice());
    // The renderer's clock is the graph's.
    ComPtr<IReferenceClock> graphClock;
    ASSERT_EQ(renderer_->GetSyncSource(graphClock.GetAddressOf()), S_OK);
    EXPECT_EQ(graphClock.Get(), referenceClock.Get());

    // Not before the stream's two seconds have passed on the clock, however fast the
    // samples come; then at once.
    LONG code = 0;
    int advanced = 0;
    // The loop ends with 1980 ms passed, 20 short of the tone's two seconds. The short real sleep
    // in each step lets the streaming threads work, so a renderer that completed too early would
    // have the chance to show it.
    for (; advanced < 1980; advanced += 20) {
        clock.Advance(20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A timeout of 0 only asks, and E_ABORT is the answer while the graph is still playing.
    EXPECT_EQ(graph_->WaitForCompletion(0, &code), E_ABORT);
    // This brings the total to 2200 ms, past the end of the stream.
    clock.Advance(220);
    advanced += 220;
    ASSERT_EQ(graph_->WaitForCompletion(30000, &code), S_OK);
    ASSERT_EQ(code, EC_COMPLETE);
    REFERENCE_TIME after = 0;
    ASSERT_EQ(referenceClock->GetTime(&after), S_OK);
    // Reference time counts 100 ns units, 10,000 to the millisecond, so 2200 ms must show as
    // exactly 22,000,000.
    EXPECT_EQ(after - before, static_cast<REFERENCE_TIME>(advanced) * 10000);
    EXPECT_EQ(graph_->Stop(), S_OK);
}

// A renderer clock tied to the audio must slow down with a slow device. Here 21 ms of sound pass
// per 100 ms, so the clock should gain about a fifth of the wall time.
TEST_F(DirectSoundRendererTest, TheClockFollowsTheAudioNotTheWallClock)
{
    // The disk driver takes one 1024-frame buffer (21 ms) every 100 ms.
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    const std::string output = folder_.File("slow.raw");
    ::setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "100", 1);
    Build(2.0);
    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(renderer_->QueryInterface(IReferenceClock::Iid, reinterpret_cast<void**>(clock.GetAddressOf())), S_OK);
    ASSERT_EQ(graph_->Run(), S_OK);
    ASSERT_TRUE(renderer_->HasDevice());
    // From the first sound the device takes.
    REFERENCE_TIME start = 0;
    clock->GetTime(&start);
    REFERENCE_TIME now = start;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The clock stands still until the device takes its first sound. Waiting for it to move keeps
    // the device's start out of the measurement, and the deadline ends the loop if it never does.
    while (now == start && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        clock->GetTime(&now);
    }
    ASSERT_GT(now, start);
    start = now;
    const auto wallStart = std::chrono::steady_clock::now();
    // The two seconds of tone are about 94 buffers and need over nine seconds at this pace, so the
    // stream cannot end during the measurement.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    clock->GetTime(&now);
    // The wall time is measured because a sleep can last longer than asked.
    const auto wall =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - wallStart);
    const REFERENCE_TIME advancedMs = (now - start) / 10000;
    // Half the wall time leaves room on both sides: of 700 ms the audio covers about 150, while a
    // clock following the wall would show all 700.
    EXPECT_LT(advancedMs, wall.count() / 2) << "the clock ran with the wall clock";
    // The delay is taken out of the environment afterwards, as it would slow later tests on the
    // disk driver.
    EXPECT_EQ(graph_->Stop(), S_OK);
    ::unsetenv("SDL_DISKAUDIODELAY");
}

// Asks the filter mapper the way a graph does when it looks for a filter to render a pin, and
// binds the answers to real filters to learn their class.
TEST_F(DirectSoundRendererTest, RegisteredForPcmPinsAboveTheOtherAudioFilters)
{
    ASSERT_EQ(RegisterGraphLayer(), S_OK);
    ComPtr<CFilterGraph> graph = MakeComObject<CFilterGraph>();
    ComPtr<IFilterMapper2> mapper;
    ASSERT_EQ(graph.As(&mapper), S_OK);
    // The mapper takes types as pairs of major type and subtype, so these two GUIDs count as one.
    const GUID pcm[] = {MEDIATYPE_Audio, MEDIASUBTYPE_PCM};
    ComPtr<IEnumMoniker> monikers;
    // The merit floor of MERIT_DO_NOT_USE + 1 leaves out filters registered as not for automatic
    // use.
    ASSERT_EQ(mapper->EnumMatchingFilters(monikers.GetAddressOf(), 0, TRUE, MERIT_DO_NOT_USE + 1, TRUE, 1, pcm, nullptr,
                                          nullptr, FALSE, FALSE, 0, nullptr, nullptr, nullptr),
              S_OK);
    std::vector<CLSID> found;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(
            moniker->BindToObject(nullptr, nullptr, IBaseFilter::Iid, reinterpret_cast<void**>(filter.GetAddressOf())),
            S_OK);
        CLSID clsid{};
        filter->GetClassID(&clsid);
        found.push_back(clsid);
    }
    // The mapper lists higher merit first, so comparing the whole list checks the order as well as
    // the members. Another filter registered for PCM input would make this fail.
    EXPECT_EQ(found,
              (std::vector<CLSID>{DirectSoundRenderer::Clsid, MakeGuid("6A08CF80-0E18-11CF-A24D-0020AFD79767")}));

    const GUID wave[] = {MEDIATYPE_Stream, MEDIASUBTYPE_WAVE};
    ASSERT_EQ(mapper->EnumMatchingFilters(monikers.ReleaseAndGetAddressOf(), 0, TRUE, MERIT_DO_NOT_USE + 1, TRUE, 1,
                                          wave, nullptr, nullptr, FALSE, FALSE, 0, nullptr, nullptr, nullptr),
              S_OK);
    // The demultiplexer parses WAVE streams too; the Wave Parser is among the candidates.
    ComPtr<IBaseFilter> parser;
    // Stops at the first match, since the parser's place among the candidates is not fixed by this
    // test.
    while (!parser && monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(
            moniker->BindToObject(nullptr, nullptr, IBaseFilter::Iid, reinterpret_cast<void**>(filter.GetAddressOf())),
            S_OK);
        CLSID clsid{};
        filter->GetClassID(&clsid);
        if (clsid == WaveParser::Clsid)
            parser = filter;
    }
    ASSERT_TRUE(parser);
    // Finding the pin by its identifier shows that the moniker gave a working filter with the pin
    // name callers look up.
    ComPtr<IPin> input;
    EXPECT_EQ(parser->FindPin(L"input pin", input.GetAddressOf()), S_OK);
}

} // namespace
