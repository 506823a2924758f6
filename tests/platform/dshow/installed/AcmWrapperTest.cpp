// The ACM Wrapper between a source of uncompressed audio and a capture: every sample
// layout it takes comes out as the 16-bit PCM its output offers first (or the layout
// asked for), with the sample values converted as 16-bit PCM holds them.
#include "platform/dshow/installed/AcmWrapper.h"

#include "AudioTestHelpers.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace audio_test;

namespace {

// Disconnects the filters when the case ends, however it ends.
struct DisconnectGuard {
    std::vector<IBaseFilter*> filters;
    // The pointers are borrowed, so a guard has to be declared after the ComPtrs it names: locals
    // go in reverse order, and the filters are then still alive when the pins are disconnected. A
    // failed ASSERT returns from the case, and this is what still breaks the connections then.
    ~DisconnectGuard() { DisconnectFilters(filters); }
};

// Copies the values as they lie in memory, so T must be trivially copyable and the bytes come out
// in the machine's own order.
template <class T>
std::vector<BYTE> BytesOf(const std::vector<T>& values)
{
    std::vector<BYTE> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// Three-byte little-endian samples.
std::vector<BYTE> Bytes24(const std::vector<std::int32_t>& values)
{
    // Only the low 24 bits of each value are kept, which holds negative samples in two's
    // complement: -0x800000 becomes 00 00 80, and 0x123400 becomes 00 34 12.
    std::vector<BYTE> bytes;
    for (std::int32_t value : values) {
        bytes.push_back(static_cast<BYTE>(value & 0xFF));
        bytes.push_back(static_cast<BYTE>((value >> 8) & 0xFF));
        bytes.push_back(static_cast<BYTE>((value >> 16) & 0xFF));
    }
    return bytes;
}

// The pattern repeated into a stream of the given frame count.
template <class T>
std::vector<T> Repeat(const std::vector<T>& pattern, std::size_t times)
{
    // The count is of copies of the pattern, not of frames: four values repeated 2000 times are
    // 8000 samples, or 4000 stereo frames.
    std::vector<T> values;
    for (std::size_t i = 0; i < times; ++i)
        values.insert(values.end(), pattern.begin(), pattern.end());
    return values;
}

TEST(AcmWrapperTest, ConvertsEveryLayoutInto16BitPcm)
{
    constexpr std::size_t kRepeats = 2000;
    const struct Case {
        const char* what;
        CMediaType input;
        std::vector<BYTE> bytes;
        WORD channels;
        // Worked out by hand for each layout. 8-bit samples are centred on 0x80 and scaled by 256,
        // so 0xFF gives 127 * 256 = 0x7F00; 24-bit samples lose their low byte, so 0x123400 gives
        // 0x1234; floats are scaled by 32768, so 0.5 gives 16384, while 1.0 would give 32768 and
        // is held at 32767.
        std::vector<std::int16_t> expected;
    } cases[] = {
        {"8-bit unsigned", PcmType(false, 8, 2, 22050),
         BytesOf(Repeat<std::uint8_t>({0x80, 0xC0, 0x00, 0xFF}, kRepeats)), 2,
         Repeat<std::int16_t>({0, 0x4000, -32768, 0x7F00}, kRepeats)},
        {"24-bit", PcmType(false, 24, 2, 48000),
         Bytes24(Repeat<std::int32_t>({0x400000, -0x800000, 0x123400, 0}, kRepeats)), 2,
         Repeat<std::int16_t>({0x4000, -32768, 0x1234, 0}, kRepeats)},
        {"32-bit float", PcmType(true, 32, 2, 44100), BytesOf(Repeat<float>({0.5f, -1.0f, 0.25f, 0.0f}, kRepeats)), 2,
         Repeat<std::int16_t>({16384, -32768, 8192, 0}, kRepeats)},
        {"6-channel 16-bit", PcmType(false, 16, 6, 48000),
         BytesOf(Repeat<std::int16_t>({1, -2, 300, -400, 5000, -6000}, kRepeats)), 6,
         Repeat<std::int16_t>({1, -2, 300, -400, 5000, -6000}, kRepeats)},
        {"6-channel float", PcmType(true, 32, 6, 48000),
         BytesOf(Repeat<float>({0.5f, -0.5f, 0.0f, 0.25f, -0.25f, 1.0f}, kRepeats)), 6,
         Repeat<std::int16_t>({16384, -16384, 0, 8192, -8192, 32767}, kRepeats)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = MakeComObject<AudioBytesSource>(c.input, c.bytes);
        auto wrapper = MakeComObject<AcmWrapper>();
        auto capture = MakeComObject<AudioCapture>();
        DisconnectGuard guard{{source.Get(), wrapper.Get(), capture.Get()}};
        // The input goes first because the output's channels and rate, checked below, come from
        // the type connected here.
        ASSERT_EQ(ConnectPins(source.Get(), L"1", wrapper.Get(), L"In"), S_OK);
        ASSERT_EQ(ConnectPins(wrapper.Get(), L"Out", capture.Get(), L"In"), S_OK);
        // ConnectPins names no type, so this is the one the two pins settled on by themselves. It
        // has to be read now, since StopFilters also disconnects the pins.
        const std::optional<PcmLayout> output = PcmLayoutOf(capture->Input().CurrentMediaType());
        ASSERT_TRUE(output.has_value());
        EXPECT_FALSE(output->isFloat);
        EXPECT_EQ(output->bitsPerSample, 16);
        EXPECT_EQ(output->channels, c.channels);
        EXPECT_EQ(output->samplesPerSec, WaveFormatOf(c.input)->nSamplesPerSec);
        EXPECT_EQ(capture->Input().CurrentMediaType().subtype, MEDIASUBTYPE_PCM);
        EXPECT_EQ(output->channelMask, DefaultChannelMask(c.channels));

        RunFilters({capture.Get(), wrapper.Get(), source.Get()});
        ASSERT_TRUE(capture->WaitForEnd());
        StopFilters({capture.Get(), wrapper.Get(), source.Get()});
        // Comparing the whole stream also catches samples that are lost, added or moved to another
        // channel, not just wrong values.
        EXPECT_EQ(Samples16(capture->Bytes()), c.expected);
        const std::vector<REFERENCE_TIME> starts = capture->Starts();
        ASSERT_FALSE(starts.empty());
        EXPECT_EQ(starts.front(), 0);
        EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
    }
}

TEST(AcmWrapperTest, OffersStereoAndTakesTheLayoutAskedFor)
{
    auto source = MakeComObject<AudioBytesSource>(PcmType(false, 16, 6, 48000), Tone16(1000, 0.25, 6, 48000, 0.5));
    auto wrapper = MakeComObject<AcmWrapper>();
    ASSERT_EQ(ConnectPins(source.Get(), L"1", wrapper.Get(), L"In"), S_OK);
    CMediaType offered;
    // Position 0 is the layout with the input's own channels, which the case above connects with.
    // Stereo comes second for this 6-channel input, and the list ends there.
    ASSERT_EQ(wrapper->GetMediaType(1, &offered), S_OK);
    DisconnectGuard guard{{source.Get(), wrapper.Get()}};
    EXPECT_EQ(PcmLayoutOf(offered)->channels, 2);
    EXPECT_EQ(wrapper->GetMediaType(2, &offered), VFW_S_NO_MORE_ITEMS);

    // Stereo at another rate, as a downstream pin may ask.
    auto capture = MakeComObject<AudioCapture>();
    // The capture is created after the first guard, so it needs one of its own that runs before
    // the capture is released.
    DisconnectGuard captureGuard{{capture.Get()}};
    ComPtr<IPin> out;
    ComPtr<IPin> in;
    ASSERT_EQ(wrapper->FindPin(L"Out", out.GetAddressOf()), S_OK);
    ASSERT_EQ(capture->FindPin(L"In", in.GetAddressOf()), S_OK);
    const CMediaType stereo = PcmType(false, 16, 2, 24000);
    // Connects directly instead of through ConnectPins, which passes no type and would leave the
    // choice to the pins.
    ASSERT_EQ(out->Connect(in.Get(), &stereo), S_OK);
    RunFilters({capture.Get(), wrapper.Get(), source.Get()});
    ASSERT_TRUE(capture->WaitForEnd());
    StopFilters({capture.Get(), wrapper.Get(), source.Get()});
    const std::size_t frames = capture->Bytes().size() / 4;
    // A stereo 16-bit frame takes 4 bytes, and half a second at 24,000 Hz is 12,000 frames. The
    // margin leaves room for what the rate conversion adds or drops at the edges.
    EXPECT_NEAR(static_cast<double>(frames), 12000, 64);
}

// What a rate conversion holds back comes out at the end of the stream: the sound keeps
// its whole length at the new rate.
TEST(AcmWrapperTest, RateConversionKeepsTheWholeLength)
{
    const struct Case {
        const char* what;
        WORD channels;
        DWORD from;
        DWORD to;
    } cases[] = {
        {"22,050 Hz to 44,100 Hz", 2, 22050, 44100},
        {"44,100 Hz to 48,000 Hz", 1, 44100, 48000},
        {"48,000 Hz to 22,050 Hz", 2, 48000, 22050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = MakeComObject<AudioBytesSource>(PcmType(false, 16, c.channels, c.from),
                                                      Tone16(440, 0.5, c.channels, c.from, 1.0));
        auto wrapper = MakeComObject<AcmWrapper>();
        auto capture = MakeComObject<AudioCapture>();
        DisconnectGuard guard{{source.Get(), wrapper.Get(), capture.Get()}};
        ASSERT_EQ(ConnectPins(source.Get(), L"1", wrapper.Get(), L"In"), S_OK);
        ComPtr<IPin> out;
        ComPtr<IPin> in;
        ASSERT_EQ(wrapper->FindPin(L"Out", out.GetAddressOf()), S_OK);
        ASSERT_EQ(capture->FindPin(L"In", in.GetAddressOf()), S_OK);
        const CMediaType converted = PcmType(false, 16, c.channels, c.to);
        ASSERT_EQ(out->Connect(in.Get(), &converted), S_OK);

        RunFilters({capture.Get(), wrapper.Get(), source.Get()});
        ASSERT_TRUE(capture->WaitForEnd());
        StopFilters({capture.Get(), wrapper.Get(), source.Get()});
        const std::size_t frames = capture->Bytes().size() / (2u * c.channels);
        // The source holds one second of sound, so the frame count should equal the new rate:
        // 22,050 frames in at 22,050 Hz are 44,100 out at 44,100 Hz. With a margin of one frame,
        // even a short tail left in the converter fails the case.
        EXPECT_NEAR(static_cast<double>(frames), c.to, 1.0);
        const std::vector<REFERENCE_TIME> starts = capture->Starts();
        ASSERT_FALSE(starts.empty());
        EXPECT_TRUE(std::is_sorted(starts.begin(), starts.end()));
        // The tail follows the last of the sound.
        EXPECT_NEAR(static_cast<double>(starts.back()), 10000000, 10000);
    }
}

TEST(AcmWrapperTest, RefusesWhatIsNotUncompressedAudio)
{
    auto wrapper = MakeComObject<AcmWrapper>();
    CMediaType adpcm = PcmType(false, 16, 2, 44100);
    // Each refused audio type starts as valid 16-bit stereo and has a single field changed in its
    // format block, so that field alone can be the reason for the refusal.
    reinterpret_cast<WAVEFORMATEX*>(adpcm.Format())->wFormatTag = WAVE_FORMAT_ADPCM;
    CMediaType twelveBit = PcmType(false, 16, 2, 44100);
    reinterpret_cast<WAVEFORMATEX*>(twelveBit.Format())->wBitsPerSample = 12;
    CMediaType nineChannels = PcmType(false, 16, 2, 44100);
    reinterpret_cast<WAVEFORMATEX*>(nineChannels.Format())->nChannels = 9;
    // Has a major type but no format block, so the check must not count on finding one.
    CMediaType video(MEDIATYPE_Video);
    for (const CMediaType& type : {adpcm, twelveBit, nineChannels, video})
        EXPECT_EQ(wrapper->CheckInputType(&type), VFW_E_TYPE_NOT_ACCEPTED);
    const CMediaType pcm = PcmType(false, 16, 2, 44100);
    EXPECT_EQ(wrapper->CheckInputType(&pcm), S_OK);
    const CMediaType output24 = PcmType(false, 24, 2, 44100);
    // 24-bit is accepted as input in the first case, but the output side takes 16-bit only.
    EXPECT_EQ(wrapper->CheckTransform(&pcm, &output24), VFW_E_TYPE_NOT_ACCEPTED);
}

} // namespace
