#pragma once
// One open SDL2 audio device that mixes its playing voices. SDL calls the mixer on its
// own thread, so the list of playing voices lives under the mixer's lock; a voice
// leaves the list when its samples run out, when it is stopped, and before it is
// destroyed. A streaming voice (SoundStream.h) stays in the list while it is attached:
// it plays what is written to it and is silent while it has nothing.
#include "platform/sound/WaveFormat.h"

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The samples of one buffer or stream on their way to the device, converted to the
// device's format by an SDL audio stream.
class MixerVoice {
public:
    // PCM of 8 or 16 bits or 32-bit float, 1 to 8 channels; null when SDL cannot
    // convert the format to the output's.
    static std::unique_ptr<MixerVoice> Create(const WAVEFORMATEX& format, const SDL_AudioSpec& output);
    explicit MixerVoice(SDL_AudioStream* stream) : stream_(stream) {}
    ~MixerVoice();
    MixerVoice(const MixerVoice&) = delete;
    MixerVoice& operator=(const MixerVoice&) = delete;

private:
    friend class SoundMixer;
    SDL_AudioStream* stream_;
    float gain_ = 1.0f;
    // Further gains of the first two output channels (the balance).
    float leftGain_ = 1.0f;
    float rightGain_ = 1.0f;
    bool playing_ = false;
    bool streaming_ = false;
    std::uint64_t framesPlayed_ = 0;
};

// Keeps SDL's audio subsystem started while it lives, so that the devices opened, closed
// or failing to open meanwhile do not start and end the subsystem each time: where no
// device can open, every end of the subsystem waits up to 100 ms for ALSA's hot-plug
// thread. The driver stays the one the subsystem chose when the hold began.
class AudioSubsystemHold {
public:
    AudioSubsystemHold();
    ~AudioSubsystemHold();
    AudioSubsystemHold(const AudioSubsystemHold&) = delete;
    AudioSubsystemHold& operator=(const AudioSubsystemHold&) = delete;

private:
    bool started_ = false;
};

class SoundMixer {
public:
    // Opens SDL's default output device as 32-bit float with the channel count (1, 2, 6
    // or 8); null for another count, when SDL has no audio driver or the device does
    // not open.
    static std::unique_ptr<SoundMixer> Open(int channels = 2);
    ~SoundMixer();
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;

    const SDL_AudioSpec& Output() const { return output_; }

    // Starts the voice with a copy of the samples, unless it plays already.
    bool Start(MixerVoice& voice, const void* samples, std::size_t bytes);
    void Stop(MixerVoice& voice);
    bool IsPlaying(const MixerVoice& voice);
    void SetGain(MixerVoice& voice, float gain);

    // A streaming voice plays (or pauses, keeping its samples) until it is stopped.
    void PlayStream(MixerVoice& voice, bool playing);
    // Appends samples to a streaming voice; false when SDL refuses them.
    bool Append(MixerVoice& voice, const void* samples, std::size_t bytes);
    // Lets the converter give out the samples it holds back for the next ones.
    void Flush(MixerVoice& voice);
    // Drops the samples not yet played.
    void Clear(MixerVoice& voice);
    // Output frames the voice has played, and output bytes still waiting.
    std::uint64_t FramesPlayed(const MixerVoice& voice);
    std::size_t PendingBytes(const MixerVoice& voice);
    void SetBalance(MixerVoice& voice, float left, float right);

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
