#pragma once
// When sound first leaves the process: SDL's "disk" audio driver writes every buffer a
// device plays to one file, at the pace the buffers would play, so the first byte that
// is not silence in that file is the first sound out. Use names the driver and the file
// before SDL's audio starts; Arm starts watching (a thread reads the file every
// millisecond) and HeardAt tells when sound was first written.
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace bench {

class AudioOutWatch {
public:
    using Clock = std::chrono::steady_clock;

    // Points SDL's audio at the disk driver writing to the file.
    explicit AudioOutWatch(std::string file);
    ~AudioOutWatch();
    AudioOutWatch(const AudioOutWatch&) = delete;
    AudioOutWatch& operator=(const AudioOutWatch&) = delete;

    // Removes the file (a device opened later writes it afresh) and watches it.
    void Arm();
    // The time sound was first seen since Arm, once it has been.
    std::optional<Clock::time_point> HeardAt() const;

private:
    void Watch();
    void StopWatching();

    std::string file_;
    std::thread watcher_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> heard_{false};
    Clock::time_point heardAt_;
};

}
