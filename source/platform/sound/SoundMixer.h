#pragma once
// One open SDL2 audio device that mixes its playing voices. SDL calls the mixer on its
// own thread, so the list of playing voices lives under the mixer's lock; a voice
// leaves the list when its samples run out, when it is stopped, and before it is
// destroyed.
#include "platform/sound/WaveFormat.h"

#include <SDL.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

// The samples of one buffer on their way to the device, converted to the device's
// format by an SDL audio stream.
class MixerVoice {
public:
    // Null when SDL cannot convert the format to the output's.
    static std::unique_ptr<MixerVoice> Create(const WAVEFORMATEX& format, const SDL_AudioSpec& output);
    explicit MixerVoice(SDL_AudioStream* stream) : stream_(stream) {}
    ~MixerVoice();
    MixerVoice(const MixerVoice&) = delete;
    MixerVoice& operator=(const MixerVoice&) = delete;

private:
    friend class SoundMixer;
    SDL_AudioStream* stream_;
    float gain_ = 1.0f;
    bool playing_ = false;
};

class SoundMixer {
public:
    // Opens SDL's default output device as 32-bit float stereo; null when SDL has no
    // audio driver or the device does not open.
    static std::unique_ptr<SoundMixer> Open();
    ~SoundMixer();
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;

    const SDL_AudioSpec& Output() const { return output_; }

    // Starts the voice with a copy of the samples, unless it plays already.
    bool Start(MixerVoice& voice, const void* samples, std::size_t bytes);
    void Stop(MixerVoice& voice);
    bool IsPlaying(const MixerVoice& voice);
    void SetGain(MixerVoice& voice, float gain);

private:
    SoundMixer() = default;
    static void MixCallback(void* mixer, Uint8* output, int bytes);
    void Mix(float* output, std::size_t count);

    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec output_{};
    std::mutex lock_;
    std::vector<MixerVoice*> playing_;
    std::vector<float> voiceSamples_;
};
