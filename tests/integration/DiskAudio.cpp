#include "integration/DiskAudio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace integration {

namespace {

constexpr std::size_t kFrameBytes = sizeof(float) * DiskAudio::kChannels;
constexpr std::size_t kKeptSamples = std::size_t(DiskAudio::kRate) * 4;
// Quieter than any tone played at an audible volume, louder than rounding.
constexpr double kAudible = 0.003;
constexpr double kSilent = 0.001;

} // namespace

void DiskAudio::Poll()
{
    std::ifstream file(path_, std::ios::binary | std::ios::ate);
    if (!file)
        return;
    const auto size = static_cast<std::size_t>(std::streamoff(file.tellg()));
    // A device opened again truncated the file and writes it from its start.
    if (size < offset_)
        offset_ = 0;
    const std::size_t frames = (size - offset_) / kFrameBytes;
    if (frames == 0)
        return;
    std::vector<float> interleaved(frames * kChannels);
    file.seekg(std::streamoff(offset_));
    file.read(reinterpret_cast<char*>(interleaved.data()), std::streamsize(frames * kFrameBytes));
    if (!file)
        return;
    offset_ += frames * kFrameBytes;
    for (std::size_t frame = 0; frame < frames; ++frame)
        samples_.push_back(interleaved[frame * kChannels]);
    if (samples_.size() > kKeptSamples)
        samples_.erase(samples_.begin(), samples_.end() - std::ptrdiff_t(kKeptSamples));
}

void DiskAudio::Forget()
{
    Poll();
    samples_.clear();
}

DiskAudio::Measure DiskAudio::Newest(double seconds) const
{
    Measure measure;
    const auto count = static_cast<std::size_t>(seconds * kRate);
    if (count < 10 || samples_.size() < count)
        return measure;
    measure.complete = true;
    const float* first = samples_.data() + samples_.size() - count;
    const std::size_t tenth = count / 10;
    measure.quietestLoudness = 1.0;
    for (std::size_t part = 0; part < 10; ++part) {
        double sum = 0;
        for (std::size_t i = part * tenth; i < (part + 1) * tenth; ++i)
            sum += double(first[i]) * double(first[i]);
        measure.quietestLoudness = std::min(measure.quietestLoudness, std::sqrt(sum / double(tenth)));
    }
    for (std::size_t i = 0; i < count; ++i)
        measure.peak = std::max(measure.peak, double(std::fabs(first[i])));
    // The rising crossings, placed between their two samples, give the period.
    double firstCrossing = -1;
    double lastCrossing = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < count; ++i) {
        if (first[i - 1] < 0 && first[i] >= 0) {
            const double at = double(i - 1) + double(-first[i - 1]) / double(first[i] - first[i - 1]);
            if (firstCrossing < 0)
                firstCrossing = at;
            lastCrossing = at;
            ++crossings;
        }
    }
    if (crossings >= 2)
        measure.frequency = double(crossings - 1) * kRate / (lastCrossing - firstCrossing);
    return measure;
}

bool DiskAudio::Tone(double frequency, double tolerance, double seconds) const
{
    const Measure measure = Newest(seconds);
    return measure.complete && measure.quietestLoudness > kAudible
        && std::fabs(measure.frequency - frequency) <= tolerance * frequency;
}

bool DiskAudio::Silent(double seconds) const
{
    const Measure measure = Newest(seconds);
    return measure.complete && measure.peak < kSilent;
}

std::string DiskAudio::Describe() const
{
    const Measure measure = Newest(0.5);
    if (!measure.complete)
        return "less than half a second of audio since the step (" + std::to_string(samples_.size())
            + " samples; the file " + path_ + " holds " + std::to_string(offset_) + " bytes read)";
    char text[160];
    std::snprintf(text, sizeof text, "the newest half second: %.1f Hz, quietest tenth's loudness %.4f, peak %.4f",
                  measure.frequency, measure.quietestLoudness, measure.peak);
    return text;
}

} // namespace integration
