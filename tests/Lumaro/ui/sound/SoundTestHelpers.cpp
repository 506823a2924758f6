/*
 * Builds sound data for tests and measures what comes out. Tones are encoded by running ffmpeg,
 * while RIFF files are assembled in memory: PcmFormat makes a payload, Chunk wraps it, and
 * RiffWave wraps the chunks in an outer chunk. The two peak functions read raw sample bytes.
 */
#include "SoundTestHelpers.h"

#include "support/MediaTools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace sound_test {

namespace {

// Both tones start from these options, so they differ only in the codec appended after them.
const char* const kToneSource = "-f lavfi -i sine=frequency=1000:sample_rate=48000:duration=0.3 -af volume=6 -ac 2";

// Writes the lowest byte first and drops whatever lies above size bytes: 0x1234 in two bytes
// becomes 34 12.
void AppendLittleEndian(std::vector<unsigned char>* bytes, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes->push_back(static_cast<unsigned char>(value >> (8 * i)));
}

} // namespace

std::string MakeTone(const test_support::TemporaryFolder& folder)
{
    const std::string path = folder.File("tone.wav");
    return test_support::RunFfmpeg(std::string(kToneSource) + " -c:a pcm_s16le '" + path + "'") ? path : "";
}

std::string MakeAdpcmTone(const test_support::TemporaryFolder& folder)
{
    const std::string path = folder.File("tone-adpcm.wav");
    return test_support::RunFfmpeg(std::string(kToneSource) + " -c:a adpcm_ms '" + path + "'") ? path : "";
}

std::vector<unsigned char> ChunkClaiming(const char* id, std::uint32_t claimedSize,
                                         const std::vector<unsigned char>& payload)
{
    // Exactly four characters are read, so a shorter id is not allowed.
    std::vector<unsigned char> bytes(id, id + 4);
    AppendLittleEndian(&bytes, claimedSize, 4);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    // Padding follows the real payload, not the claimed size: three bytes give 4 + 4 + 3 + 1 = 12,
    // with the pad left out of the size field.
    if (payload.size() % 2 != 0)
        bytes.push_back(0);
    return bytes;
}

std::vector<unsigned char> Chunk(const char* id, const std::vector<unsigned char>& payload)
{
    return ChunkClaiming(id, static_cast<std::uint32_t>(payload.size()), payload);
}

std::vector<unsigned char> RiffWave(const std::vector<std::vector<unsigned char>>& chunks)
{
    std::vector<unsigned char> body = {'W', 'A', 'V', 'E'};
    for (const auto& chunk : chunks)
        body.insert(body.end(), chunk.begin(), chunk.end());
    // With a single 16-byte payload chunk the size field is 4 + 24 = 28.
    return Chunk("RIFF", body);
}

std::vector<unsigned char> PcmFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits)
{
    std::vector<unsigned char> bytes;
    // Stereo at 16 bits gives 2 * 16 / 8 = 4 bytes per frame.
    const std::uint32_t blockAlign = channels * bits / 8u;
    AppendLittleEndian(&bytes, 1, 2);
    AppendLittleEndian(&bytes, channels, 2);
    AppendLittleEndian(&bytes, rate, 4);
    AppendLittleEndian(&bytes, rate * blockAlign, 4);
    AppendLittleEndian(&bytes, blockAlign, 2);
    AppendLittleEndian(&bytes, bits, 2);
    return bytes;
}

Peak MeasurePeak(const std::vector<unsigned char>& floatSamples)
{
    Peak peak;
    // An incomplete sample at the end is ignored.
    for (std::size_t i = 0; i + 4 <= floatSamples.size(); i += 4) {
        float sample;
        std::memcpy(&sample, floatSamples.data() + i, 4);
        const float magnitude = std::fabs(sample);
        peak.largest = std::max(peak.largest, magnitude);
        if (magnitude >= 1.0f)
            ++peak.atFullScale;
    }
    return peak;
}

double Peak16(const std::vector<unsigned char>& samples)
{
    int largest = 0;
    for (std::size_t i = 0; i + 2 <= samples.size(); i += 2) {
        std::int16_t sample;
        std::memcpy(&sample, samples.data() + i, 2);
        // Widening first lets -32768 become 32768, which yields exactly 1.0.
        largest = std::max(largest, std::abs(int{sample}));
    }
    return largest / 32768.0;
}

} // namespace sound_test
