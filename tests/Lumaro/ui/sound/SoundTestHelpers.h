#pragma once
// WAVE files for the sound suites: tones made by ffmpeg, and RIFF files put together
// chunk by chunk.
#include "support/TemporaryFolder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sound_test {

// A 0.3 s 1 kHz stereo tone at 48 kHz, 16-bit PCM, peaking above half of full scale; empty path when ffmpeg failed.
std::string MakeTone(const test_support::TemporaryFolder& folder);
// The same tone as Microsoft ADPCM (a 50-byte format).
std::string MakeAdpcmTone(const test_support::TemporaryFolder& folder);

// A chunk: identifier, size field (the payload's size unless claimed), payload and a
// pad byte for odd sizes.
std::vector<unsigned char> Chunk(const char* id, const std::vector<unsigned char>& payload);
std::vector<unsigned char> ChunkClaiming(const char* id, std::uint32_t claimedSize,
                                         const std::vector<unsigned char>& payload);
// "RIFF", the size of what follows, "WAVE" and the chunks.
std::vector<unsigned char> RiffWave(const std::vector<std::vector<unsigned char>>& chunks);
// A 16-byte PCM format record.
std::vector<unsigned char> PcmFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits);

// The largest magnitude among float samples, and how many reach full scale.
struct Peak {
    float largest = 0;
    std::size_t atFullScale = 0;
};
Peak MeasurePeak(const std::vector<unsigned char>& floatSamples);
// The largest magnitude among 16-bit samples, as a fraction of full scale.
double Peak16(const std::vector<unsigned char>& samples);

} // namespace sound_test
