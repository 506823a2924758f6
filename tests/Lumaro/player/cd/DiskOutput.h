#pragma once
// What SDL2's disk output wrote while a CD track played: stereo floats at the mixer's
// 48 kHz, whose tone tells which track of a CD image (a sine of its own per track) was
// heard, whatever the resampling from 44.1 kHz did to the samples themselves.
#include "support/TemporaryFolder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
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

// The frequency of the left channel's sine from the spacing of its rising zero
// crossings: the spacings near their median, averaged. The output goes on in real time
// whatever the machine does, so a busy machine leaves stretches of silence in the tone
// where the renderer fell behind; a spacing that spans one is far from the median and
// left out, as is the silence before and after. 0 without two spacings.
inline double SineFrequency(const std::vector<float>& samples)
{
    constexpr double kOutputRate = 48000;
    std::vector<std::size_t> spacings;
    std::size_t previous = 0;
    for (std::size_t at = 2; at < samples.size(); at += 2) {
        if (samples[at - 2] < 0 && samples[at] >= 0) {
            if (previous != 0)
                spacings.push_back((at - previous) / 2);
            previous = at;
        }
    }
    if (spacings.size() < 2)
        return 0;
    std::vector<std::size_t> sorted = spacings;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const double median = static_cast<double>(sorted[sorted.size() / 2]);
    double sum = 0;
    int counted = 0;
    for (const std::size_t spacing : spacings) {
        if (std::fabs(static_cast<double>(spacing) - median) <= median / 20) {
            sum += static_cast<double>(spacing);
            ++counted;
        }
    }
    return kOutputRate * counted / sum;
}

} // namespace cd_test
