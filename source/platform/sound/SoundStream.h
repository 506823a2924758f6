#pragma once
// A streaming buffer on a device's mixer: PCM written to it plays in order, the
// device taking it as it needs it, and silence plays while nothing is waiting. The
// position counts the device frames the stream has played, so a renderer reads from
// it how far the sound has come (its clock). Formats as MixerVoice takes them.
#include "platform/sound/SoundMixer.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class SoundStream {
public:
    // A paused stream on the mixer; null for a format the mixer cannot convert.
    static std::unique_ptr<SoundStream> Create(std::shared_ptr<SoundMixer> mixer, const WAVEFORMATEX& format);
    SoundStream(std::shared_ptr<SoundMixer> mixer, std::unique_ptr<MixerVoice> voice);
    ~SoundStream();
    SoundStream(const SoundStream&) = delete;
    SoundStream& operator=(const SoundStream&) = delete;

    // Appends whole frames of the stream's format; false when SDL refuses them.
    bool Write(const void* bytes, std::size_t count);
    // The end of the written samples: what the rate converter holds back plays too.
    void Drain();
    // Drops everything not yet played; the position stays.
    void Clear();
    // A paused stream keeps its samples and its position.
    void SetPlaying(bool playing);
    // Linear gain of every channel, and further gains of the first two (the balance).
    void SetGains(float gain, float left, float right);

    // Device frames played since the stream was made, at DeviceRate() a second.
    std::uint64_t FramesPlayed() const;
    int DeviceRate() const { return mixer_->Output().freq; }
    // Whether converted samples still wait for the device.
    bool HasPending() const;

private:
    std::shared_ptr<SoundMixer> mixer_;
    std::unique_ptr<MixerVoice> voice_;
};
