// Devices of each channel count give their speaker configuration; a stream plays what
// is written to it, in order and whole, counts the device frames it played, and keeps
// its position while paused.
#include "platform/sound/SoundStream.h"
#include "platform/com/ComPtr.h"
#include "platform/sound/DirectSound.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <thread>
#include <vector>

namespace {

// Frames per second, used both for the tone's pitch and for the stream's length; the playback test
// also requires the mixer to run at this rate.
constexpr int kRate = 48000;

// Derives the two dependent fields from the others. For stereo at 48000 a block is 2 * 2 = 4
// bytes, and a second is 48000 * 4 = 192000 bytes.
WAVEFORMATEX Pcm16(WORD channels, DWORD rate)
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = static_cast<WORD>(channels * 2);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    return format;
}

// A 1 kHz stereo tone at half scale.
std::vector<std::int16_t> Tone(int frames)
{
    std::vector<std::int16_t> samples;
    for (int i = 0; i < frames; ++i) {
        // One period is 48000 / 1000 = 48 frames. The value is pushed twice, once for each
        // channel, so the samples are interleaved.
        const auto value = static_cast<std::int16_t>(16384 * std::sin(2 * std::numbers::pi * 1000 * i / kRate));
        samples.push_back(value);
        samples.push_back(value);
    }
    return samples;
}

// Waits, with a generous deadline, until the condition holds.
template <class Condition>
bool WaitUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is tested before the deadline, so one that already holds returns at once.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The float samples of a disk-driver output file.
std::vector<float> Floats(const std::vector<unsigned char>& bytes)
{
    // The division drops trailing bytes that do not fill a float. Copying the bytes avoids reading
    // floats through a pointer to unsigned char.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

TEST(SpeakerConfigTest, FollowsTheDeviceChannelCount)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const struct {
        int channels;
        HRESULT result;
        DWORD config;
    } cases[] = {
        {1, DS_OK, DSSPEAKER_MONO},    {2, DS_OK, DSSPEAKER_STEREO}, {6, DS_OK, DSSPEAKER_5POINT1},
        {8, DS_OK, DSSPEAKER_7POINT1}, {3, DSERR_INVALIDPARAM, 0},   {0, DSERR_INVALIDPARAM, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        ComPtr<IDirectSound8> sound;
        ASSERT_EQ(DirectSoundCreate8(nullptr, sound.GetAddressOf(), nullptr, c.channels), c.result);
        // A refused count leaves no device to ask, so the expected config of those rows is never
        // used.
        if (FAILED(c.result))
            continue;
        DWORD config = 0;
        EXPECT_EQ(sound->GetSpeakerConfig(&config), DS_OK);
        EXPECT_EQ(config, c.config);
        EXPECT_EQ(sound->GetSpeakerConfig(nullptr), DSERR_INVALIDPARAM);
    }
    ComPtr<IDirectSound8> stereo;
    ASSERT_EQ(DirectSoundCreate8(nullptr, stereo.GetAddressOf(), nullptr), DS_OK);
    DWORD config = 0;
    EXPECT_EQ(stereo->GetSpeakerConfig(&config), DS_OK);
    EXPECT_EQ(config, DSSPEAKER_STEREO);
}

// The speakers the program sets are what a device opened without a count reports.
TEST(SpeakerConfigTest, TheSpeakersSetAreTheDefaultDevices)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The speaker setting outlives this test, and the test above expects stereo by default. A
    // destructor puts 2 back even when an ASSERT returns early.
    struct StereoAgain {
        ~StereoAgain() { SetSpeakerChannels(2); }
    } stereoAgain;
    ASSERT_TRUE(SetSpeakerChannels(6));
    // Refused counts must leave the earlier 6 in force, which the device opened below confirms.
    EXPECT_FALSE(SetSpeakerChannels(3));
    EXPECT_FALSE(SetSpeakerChannels(kSpeakerChannels));
    ComPtr<IDirectSound8> surround;
    ASSERT_EQ(DirectSoundCreate8(nullptr, surround.GetAddressOf(), nullptr), DS_OK);
    DWORD config = 0;
    EXPECT_EQ(surround->GetSpeakerConfig(&config), DS_OK);
    EXPECT_EQ(config, DSSPEAKER_5POINT1);
    surround.Reset();
    // A count the caller names still wins.
    ComPtr<IDirectSound8> mono;
    ASSERT_EQ(DirectSoundCreate8(nullptr, mono.GetAddressOf(), nullptr, 1), DS_OK);
    EXPECT_EQ(mono->GetSpeakerConfig(&config), DS_OK);
    EXPECT_EQ(config, DSSPEAKER_MONO);
}

TEST(SpeakerConfigTest, NoDriverNoDevice)
{
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ComPtr<IDirectSound8> sound;
    // The same missing driver shows up in two ways: as an error code from the DirectSound call and
    // as a null mixer from Open.
    EXPECT_EQ(DirectSoundCreate8(nullptr, sound.GetAddressOf(), nullptr, 6), DSERR_NODRIVER);
    EXPECT_EQ(SoundMixer::Open(6), nullptr);
}

TEST(SoundStreamTest, PlaysWhatIsWrittenWholeAndInOrder)
{
    test_support::TemporaryFolder folder;
    const std::string output = folder.File("stream.raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    ::setenv("SDL_DISKAUDIODELAY", "0", 1);
    // Half a second, 24000 frames, written below as five pieces of 4800 frames with 4 bytes each.
    constexpr int kFrames = kRate / 2;
    {
        // The inner block ends the stream and then the mixer before the output file is read, so
        // that the file is complete by then.
        std::shared_ptr<SoundMixer> mixer = SoundMixer::Open(2);
        ASSERT_NE(mixer, nullptr);
        // At equal rates a written frame is a device frame, which the exact FramesPlayed check
        // below depends on.
        ASSERT_EQ(mixer->Output().freq, kRate);
        std::unique_ptr<SoundStream> stream = SoundStream::Create(mixer, Pcm16(2, kRate));
        ASSERT_NE(stream, nullptr);
        const std::vector<std::int16_t> tone = Tone(kFrames);
        // A tenth of a second at a time, as a renderer writes samples.
        for (int frame = 0; frame < kFrames; frame += 4800)
            ASSERT_TRUE(stream->Write(tone.data() + 2 * frame, 4800 * 4));
        // The stream has not been set playing yet, so this call cannot wait for the samples to be
        // heard; the HasPending loop does that.
        stream->Drain();
        stream->SetPlaying(true);
        ASSERT_TRUE(WaitUntil([&] { return !stream->HasPending(); }));
        EXPECT_EQ(stream->FramesPlayed(), static_cast<std::uint64_t>(kFrames));
    }
    const std::vector<float> played = Floats(test_support::ReadBytes(output));
    // With these starting values an all-silent file leaves first at the size, and the ASSERT_LT
    // below catches it.
    std::size_t first = played.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < played.size(); ++i) {
        // Skips the silence around the tone. The tone's own first frame is sin(0) = 0, so first
        // falls on its second frame.
        if (std::fabs(played[i]) > 1e-4f) {
            first = std::min(first, i);
            last = i;
        }
    }
    ASSERT_LT(first, played.size());
    const double frames = static_cast<double>(last - first) / 2;
    // The span is a little short of 24000, as it is measured between the outer audible samples; 48
    // frames, one period, is the room allowed.
    EXPECT_NEAR(frames, kFrames, 48);
    // The tone's sign changes twice a millisecond: 1000 rising crossings a second.
    int rising = 0;
    // Steps by 2 to compare samples of one channel. The tone has 500 periods, but the rise that
    // starts the first lies before the loop, so 499 are counted, within the margin of 2.
    for (std::size_t i = first + 2; i <= last; i += 2)
        rising += played[i - 2] < 0 && played[i] >= 0;
    EXPECT_NEAR(rising, 500, 2);
}

TEST(SoundStreamTest, PausedKeepsPositionAndSamplesClearedAreDropped)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::shared_ptr<SoundMixer> mixer = SoundMixer::Open(6);
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->Output().channels, 6);
    std::unique_ptr<SoundStream> stream = SoundStream::Create(mixer, Pcm16(2, 44100));
    ASSERT_NE(stream, nullptr);
    // 44100 frames are one second at the stream's rate, enough that samples are still queued when
    // the stream is paused after about a tenth of a second.
    const std::vector<std::int16_t> tone = Tone(44100);
    ASSERT_TRUE(stream->Write(tone.data(), tone.size() * 2));
    // Paused: nothing is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(stream->FramesPlayed(), 0u);
    stream->SetPlaying(true);
    ASSERT_TRUE(WaitUntil([&] { return stream->FramesPlayed() > 4800; }));
    stream->SetPlaying(false);
    // Read after the pause call, so the equality below requires the pause to have taken effect by
    // the time SetPlaying returns.
    const std::uint64_t paused = stream->FramesPlayed();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(stream->FramesPlayed(), paused);
    EXPECT_TRUE(stream->HasPending());
    stream->Clear();
    EXPECT_FALSE(stream->HasPending());
    // Clearing drops the queued samples but does not set the count of played frames back.
    EXPECT_EQ(stream->FramesPlayed(), paused);
}

TEST(SoundStreamTest, RefusesFormatsTheMixerCannotTake)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::shared_ptr<SoundMixer> mixer = SoundMixer::Open(2);
    ASSERT_NE(mixer, nullptr);
    // Each format differs from a good one in a single respect, the tag, the channel count or the
    // block size, so each refusal has one cause.
    WAVEFORMATEX adpcm = Pcm16(2, 44100);
    adpcm.wFormatTag = WAVE_FORMAT_ADPCM;
    WAVEFORMATEX nineChannels = Pcm16(9, 44100);
    WAVEFORMATEX badAlign = Pcm16(2, 44100);
    badAlign.nBlockAlign = 0;
    for (const WAVEFORMATEX& format : {adpcm, nineChannels, badAlign})
        EXPECT_EQ(SoundStream::Create(mixer, format), nullptr);
    EXPECT_EQ(SoundStream::Create(nullptr, Pcm16(2, 44100)), nullptr);
}

} // namespace
