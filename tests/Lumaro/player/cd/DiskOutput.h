#pragma once
// What SDL2's disk output wrote while a CD track played: stereo floats at the mixer's
// 48 kHz, whose tone tells which track of a CD image (a sine of its own per track) was
// heard, whatever the resampling from 44.1 kHz did to the samples themselves.
#include "support/TemporaryFolder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace cd_test {

inline std::vector<float> ReadDiskOutput(const std::string& path)
{
    const std::vector<unsigned char> bytes = test_support::ReadBytes(path);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// The frequency of the left channel's sine from its rising zero crossings over the
// part that is not silent (the renderer's volume scales the samples); 0 without two
// crossings.
inline double SineFrequency(const std::vector<float>& samples)
{
    constexpr double kOutputRate = 48000;
    float peak = 0;
    for (std::size_t at = 0; at < samples.size(); at += 2)
        peak = std::max(peak, std::fabs(samples[at]));
    std::size_t first = samples.size();
    std::size_t last = 0;
    for (std::size_t at = 0; at < samples.size(); at += 2) {
        if (peak > 0 && std::fabs(samples[at]) > peak / 10) {
            first = std::min(first, at);
            last = at;
        }
    }
    int crossings = 0;
    std::size_t firstCrossing = 0;
    std::size_t lastCrossing = 0;
    for (std::size_t at = first + 2; at <= last && at < samples.size(); at += 2) {
        if (samples[at - 2] < 0 && samples[at] >= 0) {
            if (crossings == 0)
                firstCrossing = at;
            lastCrossing = at;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    return (crossings - 1) / ((lastCrossing - firstCrossing) / 2 / kOutputRate);
}

} // namespace cd_test
