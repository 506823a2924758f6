#include "AudioOutWatch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

AudioOutWatch::AudioOutWatch(std::string file) : file_(std::move(file))
{
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
}

AudioOutWatch::~AudioOutWatch()
{
    StopWatching();
}

void AudioOutWatch::StopWatching()
{
    stop_ = true;
    if (watcher_.joinable())
        watcher_.join();
    stop_ = false;
}

void AudioOutWatch::Arm()
{
    StopWatching();
    std::remove(file_.c_str());
    heard_ = false;
    watcher_ = std::thread([this] { Watch(); });
}

std::optional<AudioOutWatch::Clock::time_point> AudioOutWatch::HeardAt() const
{
    if (!heard_)
        return std::nullopt;
    return heardAt_;
}

void AudioOutWatch::Watch()
{
    std::vector<char> buffer(1 << 16);
    long offset = 0;
    while (!stop_) {
        if (std::FILE* file = std::fopen(file_.c_str(), "rb")) {
            std::fseek(file, 0, SEEK_END);
            // A device that opened the file again started it afresh.
            if (std::ftell(file) < offset)
                offset = 0;
            std::fseek(file, offset, SEEK_SET);
            std::size_t got = 0;
            while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
                offset += static_cast<long>(got);
                if (std::any_of(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got),
                                [](char byte) { return byte != 0; })) {
                    heardAt_ = Clock::now();
                    heard_ = true;
                    std::fclose(file);
                    return;
                }
            }
            std::fclose(file);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}
