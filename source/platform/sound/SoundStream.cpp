/*
 * Ties one voice to a shared mixer and forwards writes, gains and position queries to it, so that
 * the mixer's lock guards the voice against SDL's audio thread.
 */
#include "platform/sound/SoundStream.h"

std::unique_ptr<SoundStream> SoundStream::Create(std::shared_ptr<SoundMixer> mixer, const WAVEFORMATEX& format)
{
    if (!mixer)
        return nullptr;
    std::unique_ptr<MixerVoice> voice = MixerVoice::Create(format, mixer->Output());
    if (!voice)
        return nullptr;
    return std::make_unique<SoundStream>(std::move(mixer), std::move(voice));
}

SoundStream::SoundStream(std::shared_ptr<SoundMixer> mixer, std::unique_ptr<MixerVoice> voice)
        : mixer_(std::move(mixer)),
          voice_(std::move(voice))
{
    // Marks the voice as streaming but keeps it off the playing list until SetPlaying(true).
    mixer_->PlayStream(*voice_, false);
}

SoundStream::~SoundStream()
{
    // The mixer's list holds a plain pointer to the voice, so it must go before voice_ is
    // destroyed.
    mixer_->Stop(*voice_);
}

bool SoundStream::Write(const void* bytes, std::size_t count)
{
    return mixer_->Append(*voice_, bytes, count);
}

void SoundStream::Drain()
{
    mixer_->Flush(*voice_);
}

void SoundStream::Clear()
{
    mixer_->Clear(*voice_);
}

void SoundStream::SetPlaying(bool playing)
{
    mixer_->PlayStream(*voice_, playing);
}

void SoundStream::SetGains(float gain, float left, float right)
{
    mixer_->SetGain(*voice_, gain);
    mixer_->SetBalance(*voice_, left, right);
}

std::uint64_t SoundStream::FramesPlayed() const
{
    return mixer_->FramesPlayed(*voice_);
}

bool SoundStream::HasPending() const
{
    return mixer_->PendingBytes(*voice_) > 0;
}
