#pragma once
// What the main program played, as SDL's disk audio driver (SDL_AUDIODRIVER=disk) writes it
// into SDL_DISKAUDIOFILE: the player's mixer opens its device as 32-bit float stereo at
// 48000 Hz, and SDL writes what a sound card would get, silence included, at the pace of
// real time. The file is read as it grows; a device opened again writes it afresh from its
// start, and reading starts over with it. Nothing here asserts.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace integration {

class DiskAudio {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    explicit DiskAudio(std::string path) : path_(std::move(path)) {}

    // Reads what was written since the last call, keeping the newest seconds.
    void Poll();
    // Forgets what was read: later measures look only at samples written after this.
    void Forget();

    struct Measure {
        // Whether the seconds asked for were read since the last Forget.
        bool complete = false;
        // The quietest tenth's loudness (root mean square, full scale 1) and the loudest
        // sample's size, of the first channel.
        double quietestLoudness = 0;
        double peak = 0;
        // The frequency of the first channel's rising zero crossings, in Hz; 0 with fewer
        // than two.
        double frequency = 0;
    };
    // Of the newest seconds read since the last Forget.
    Measure Newest(double seconds) const;
    // Whether the newest seconds hold a tone of the frequency (within the fraction) all
    // through, or are silent.
    bool Tone(double frequency, double tolerance = 0.02, double seconds = 0.4) const;
    bool Silent(double seconds = 0.4) const;
    // What the newest half second holds, for a failure's message.
    std::string Describe() const;

private:
    std::string path_;
    std::size_t offset_ = 0;
    // The first channel's samples since the last Forget, the newest few seconds.
    std::vector<float> samples_;
};

} // namespace integration
