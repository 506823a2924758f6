/*
 * Tests an equalizer that changes 16-bit PCM in place, by sending single buffers straight through
 * Transform() with no graph around it. Through() wraps bytes in a media sample, with a type or a
 * discontinuity if wanted, and returns what the buffer holds afterwards. The equalizer keeps the
 * type last sent, the gains last set and its filter history between calls, so the order of calls
 * inside a test matters and later calls can leave the type out. The eleven gains are the
 * preamplifier followed by ten bands from low to high.
 */
#include "Lumaro/graph/filters/Equalizer.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/core/MemAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {
using Samples = std::vector<SHORT>;

CMediaType PcmType(DWORD rate, WORD channels, WORD bits = 16)
{
    CMediaType type(MEDIATYPE_Audio);
    type.SetSubtype(MEDIASUBTYPE_PCM);
    type.SetFormatType(FORMAT_WaveFormatEx);
    auto* format = reinterpret_cast<WAVEFORMATEX*>(type.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    format->wFormatTag = 1;
    format->nChannels = channels;
    format->nSamplesPerSec = rate;
    format->wBitsPerSample = bits;
    format->nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format->nAvgBytesPerSec = rate * format->nBlockAlign;
    return type;
}

Samples Sine(double frequency, DWORD rate, size_t frames, double amplitude)
{
    Samples samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = static_cast<SHORT>(std::lround(amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate)));
    return samples;
}

// Root mean square of the samples from the given index on, which lets a caller skip the time a
// filter needs to settle. The index must be below the size, since the sum is divided by the number
// that remains.
double Rms(const Samples& samples, size_t from)
{
    double sum = 0;
    for (size_t i = from; i < samples.size(); ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(samples.size() - from));
}

// An equalizer fed by hand: each buffer goes through Transform as a sample.
class EqualizerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HRESULT hr = E_FAIL;
        equalizer_ = CreateEqualizer(nullptr, &hr);
        ASSERT_EQ(hr, S_OK);
        // One buffer of 1 MiB, which limits what a test may send at once. Each Through() must give
        // it back before the next can get it, and does so when its ComPtr goes out of scope.
        ALLOCATOR_PROPERTIES wanted{1, 1 << 20, 1, 0};
        ALLOCATOR_PROPERTIES actual{};
        allocator_->SetProperties(&wanted, &actual);
        allocator_->Commit();
    }
    void TearDown() override { allocator_->Decommit(); }

    // The bytes after Transform; the type travels with the sample when given.
    std::vector<BYTE> Through(const std::vector<BYTE>& bytes, const CMediaType* type = nullptr,
                              bool discontinuity = false)
    {
        ComPtr<IMediaSample> sample;
        EXPECT_EQ(allocator_->GetBuffer(sample.GetAddressOf(), nullptr, nullptr, 0), S_OK);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::memcpy(data, bytes.data(), bytes.size());
        sample->SetActualDataLength(static_cast<LONG>(bytes.size()));
        if (type)
            sample->SetMediaType(const_cast<CMediaType*>(type));
        sample->SetDiscontinuity(discontinuity);
        EXPECT_EQ(equalizer_->Transform(sample.Get()), S_OK);
        // Reads the sample's own buffer, because Transform works in place; the copy is made before
        // the sample is released.
        return {data, data + bytes.size()};
    }
    Samples Through(const Samples& samples, const CMediaType* type = nullptr, bool discontinuity = false)
    {
        std::vector<BYTE> bytes(samples.size() * 2);
        std::memcpy(bytes.data(), samples.data(), bytes.size());
        bytes = Through(bytes, type, discontinuity);
        Samples out(samples.size());
        std::memcpy(out.data(), bytes.data(), bytes.size());
        return out;
    }
    void Gains(std::array<float, 11> values) { ASSERT_EQ(equalizer_->SetGains(values.data()), S_OK); }
    LONG Active()
    {
        LONG active = -1;
        equalizer_->IsActive(&active);
        return active;
    }

    ComPtr<Equalizer> equalizer_;
    ComPtr<CMemAllocator> allocator_ = MakeComObject<CMemAllocator>();
};

std::vector<BYTE> Noise(size_t size)
{
    std::vector<BYTE> bytes(size);
    unsigned seed = 12345;
    for (BYTE& byte : bytes) {
        seed = seed * 1103515245 + 12345;
        byte = static_cast<BYTE>(seed >> 16);
    }
    return bytes;
}

TEST_F(EqualizerTest, AllValuesZeroLeaveTheSamplesBitIdentical)
{
    const CMediaType type = PcmType(44100, 2);
    const std::vector<BYTE> noise = Noise(8192);
    EXPECT_EQ(Through(noise, &type), noise);
    // Sets other values first, so that the second pass proves that going back to zero takes full
    // effect, and not just that the starting state is neutral.
    Gains({0.5f, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    Gains({});
    EXPECT_EQ(Through(noise), noise);
    // Being active depends on the format, which is one it processes; zero gains do not turn it
    // off.
    EXPECT_EQ(Active(), 1);
}

TEST_F(EqualizerTest, FormatsItDoesNotProcessPassUnchangedAndAreNotActive)
{
    const std::vector<BYTE> noise = Noise(6000);
    Gains({0.5f, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1});
    // Each type differs from the processed one below in a single respect: 24 bits, a rate of
    // 22,050 Hz, or eight channels.
    for (const CMediaType& type : {PcmType(48000, 2, 24), PcmType(22050, 2), PcmType(48000, 8)}) {
        EXPECT_EQ(Through(noise, &type), noise);
        EXPECT_EQ(Active(), 0);
    }
    const CMediaType processed = PcmType(48000, 2);
    EXPECT_NE(Through(noise, &processed), noise);
    EXPECT_EQ(Active(), 1);
}

TEST_F(EqualizerTest, APositivePreamplifierSaturatesInsteadOfWrapping)
{
    const CMediaType type = PcmType(48000, 1);
    // Raises only the preamplifier; a sine at full scale then overshoots the 16-bit range in both
    // directions.
    Gains({1.0f});
    const Samples in = Sine(1000, 48000, 4800, 32767);
    const Samples out = Through(in, &type);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
    EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32768);
    // Loud input keeps its sign.
    for (size_t i = 100; i < in.size(); ++i) {
        // Wrapping would flip the sign of a loud sample: 40,000 stored in 16 bits reads as
        // -25,536.
        if (std::abs(in[i]) > 16000) {
            EXPECT_EQ(in[i] > 0, out[i] > 0) << i;
        }
    }
}

TEST_F(EqualizerTest, ADiscontinuityClearsTheRingingOfAClick)
{
    const CMediaType type = PcmType(32000, 1);
    Gains({0, 1.0f});
    Samples click(64);
    click[10] = 30000;
    const Samples silence(2000);

    auto loudest = [](const Samples& samples) {
        int most = 0;
        for (SHORT s : samples)
            most = std::max(most, std::abs(static_cast<int>(s)));
        return most;
    };
    Through(click, &type);
    // The input here is all zeros, so whatever comes out is the history left by the click.
    const int ringing = loudest(Through(silence));
    Through(click);
    const int afterSeek = loudest(Through(silence, nullptr, true));
    EXPECT_GT(ringing, 200);
    EXPECT_LT(afterSeek, 20);
}

TEST_F(EqualizerTest, ATrailingPartialFramePassesUnchanged)
{
    const CMediaType type = PcmType(44100, 3);
    Gains({0.3f, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    // Two whole frames of three channels, then 5 bytes of a third.
    std::vector<BYTE> bytes = Noise(17);
    const std::vector<BYTE> out = Through(bytes, &type);
    // The unit is the frame, not the sample: the 5 bytes left over hold two complete 16-bit
    // samples, and they too stay as they were.
    EXPECT_NE(std::vector<BYTE>(out.begin(), out.begin() + 12), std::vector<BYTE>(bytes.begin(), bytes.begin() + 12));
    EXPECT_EQ(std::vector<BYTE>(out.begin() + 12, out.end()), std::vector<BYTE>(bytes.begin() + 12, bytes.end()));
}

TEST_F(EqualizerTest, ASineAtABandsCentreIsBoostedMostByThatBand)
{
    // The centre of each band from its coefficients: the poles' angle.
    struct Rate {
        DWORD rate;
        // Pairs of beta and gamma, one for each band; a band's poles are the roots of z * z -
        // gamma * z + beta.
        std::array<std::array<double, 2>, 10> betaGamma;
    };
    const Rate rates[] = {
        {32000,
         {{{0.991703987, 1.99156594},
           {0.97667402, 1.97557199},
           {0.957872987, 1.954247},
           {0.920071006, 1.906762},
           {0.870368004, 1.83442903},
           {0.659431994, 1.37976801},
           {0.436957985, 0.549899995},
           {0.238578007, -0.875806987},
           {0.249371007, -1.15426803},
           {0.337307006, -1.33730698}}}},
        {44100,
         {{{0.993973017, 1.99390101},
           {0.983018994, 1.98243701},
           {0.96925199, 1.96733105},
           {0.941343009, 1.93425405},
           {0.904163003, 1.88486898},
           {0.739184022, 1.58271801},
           {0.546889007, 1.01526701},
           {0.31012699, -0.18141},
           {0.267123014, -0.521151006},
           {0.241981, -0.808450997}}}},
        {48000,
         {{{0.994462013, 1.99440002},
           {0.984387994, 1.98389697},
           {0.97171402, 1.97009099},
           {0.945977986, 1.93997896},
           {0.911594987, 1.89524102},
           {0.757552981, 1.62376702},
           {0.574223995, 1.11314499},
           {0.337307006, 0.0},
           {0.289472997, -0.333739996},
           {0.256200999, -0.628099978}}}},
    };
    // At 32 kHz the two top bands lie at or above half the rate: their poles are real
    // and they have no centre.
    auto hasCentre = [](const Rate& r, int band) {
        const auto [beta, gamma] = r.betaGamma[band];
        // Complex poles have the angle whose cosine is this quotient; when its size is 1 or more
        // they are real. The ninth band at 32 kHz gives -1.154 / 0.999, about -1.16.
        return std::abs(gamma / (2 * std::sqrt(beta))) < 1;
    };
    for (const Rate& r : rates) {
        const CMediaType type = PcmType(r.rate, 1);
        for (int band = 0; band < 10; ++band) {
            if (!hasCentre(r, band))
                continue;
            const auto [beta, gamma] = r.betaGamma[band];
            // Turns the angle into hertz: the eighth band at 48 kHz has gamma 0, so acos gives pi
            // / 2 and the centre is a quarter of the rate, 12,000 Hz.
            const double centre = r.rate * std::acos(gamma / (2 * std::sqrt(beta))) / (2 * std::numbers::pi);
            const Samples sine = Sine(centre, r.rate, r.rate / 2, 3000);
            // Measures the sine with one band raised; index 0 is the preamplifier, hence raised +
            // 1. The discontinuity clears the history of the previous run, and the first half,
            // where the filter settles, is not measured.
            auto rmsRaising = [&](int raised) {
                std::array<float, 11> values{};
                values[raised + 1] = 1.0f;
                Gains(values);
                return Rms(Through(sine, &type, true), sine.size() / 2);
            };
            const double own = rmsRaising(band);
            for (int other : {band - 1, band + 1}) {
                // The range checks come first, because hasCentre() indexes the table with this
                // number.
                if (other >= 0 && other < 10 && hasCentre(r, other)) {
                    EXPECT_GT(own, rmsRaising(other)) << r.rate << " Hz, band " << band + 1 << " vs " << other + 1;
                }
            }
        }
    }
}
}
