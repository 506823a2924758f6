#include "platform/sound/SoundMixer.h"

#include <algorithm>

namespace {

constexpr int kOutputRate = 48000;
constexpr Uint16 kOutputFrames = 1024;

// SDL's sample format for a WAVE format, or 0 when it has none.
SDL_AudioFormat SampleFormat(const WAVEFORMATEX& format)
{
    if (format.wFormatTag == WAVE_FORMAT_PCM && format.wBitsPerSample == 8)
        return AUDIO_U8;
    if (format.wFormatTag == WAVE_FORMAT_PCM && format.wBitsPerSample == 16)
        return AUDIO_S16LSB;
    if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && format.wBitsPerSample == 32)
        return AUDIO_F32LSB;
    return 0;
}

// SDL counts its subsystems' users without a lock, and the audio subsystem's count
// carries the event subsystem's with it: devices opened and closed on several threads
// at once (the start-up screen's and the interface's sounds) could lose a count, and the
// last quit would then end the windows' events too. Every start and end of an audio
// device goes through this lock.
std::mutex& AudioSubsystemLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

AudioSubsystemHold::AudioSubsystemHold()
{
    std::lock_guard hold(AudioSubsystemLock());
    started_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

AudioSubsystemHold::~AudioSubsystemHold()
{
    if (!started_)
        return;
    std::lock_guard hold(AudioSubsystemLock());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::unique_ptr<MixerVoice> MixerVoice::Create(const WAVEFORMATEX& format, const SDL_AudioSpec& output)
{
    const SDL_AudioFormat sampleFormat = SampleFormat(format);
    if (sampleFormat == 0 || format.nChannels < 1 || format.nChannels > 8 || format.nSamplesPerSec == 0
        || format.nSamplesPerSec > INT32_MAX || format.nBlockAlign != format.nChannels * format.wBitsPerSample / 8)
        return nullptr;
    SDL_AudioStream* stream =
        SDL_NewAudioStream(sampleFormat, static_cast<Uint8>(format.nChannels), static_cast<int>(format.nSamplesPerSec),
                           output.format, output.channels, output.freq);
    if (!stream)
        return nullptr;
    return std::make_unique<MixerVoice>(stream);
}

MixerVoice::~MixerVoice()
{
    SDL_FreeAudioStream(stream_);
}

std::unique_ptr<SoundMixer> SoundMixer::Open(int channels)
{
    if (channels != 1 && channels != 2 && channels != 6 && channels != 8)
        return nullptr;
    std::unique_ptr<SoundMixer> mixer(new SoundMixer);
    SDL_AudioSpec wanted{};
    wanted.freq = kOutputRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = kOutputFrames;
    wanted.callback = MixCallback;
    wanted.userdata = mixer.get();
    {
        std::lock_guard hold(AudioSubsystemLock());
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return nullptr;
        // No changes allowed: SDL converts to what the hardware takes, so the mix is
        // always float with the channels asked for.
        mixer->device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &mixer->output_, 0);
        if (mixer->device_ == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return nullptr;
        }
    }
    mixer->voiceSamples_.resize(mixer->output_.size / sizeof(float));
    SDL_PauseAudioDevice(mixer->device_, 0);
    return mixer;
}

// A mixer whose device did not open has given its hold on the subsystem back already.
SoundMixer::~SoundMixer()
{
    if (device_ == 0)
        return;
    std::lock_guard hold(AudioSubsystemLock());
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SoundMixer::Start(MixerVoice& voice, const void* samples, std::size_t bytes)
{
    std::lock_guard hold(lock_);
    if (voice.playing_)
        return true;
    SDL_AudioStreamClear(voice.stream_);
    if (bytes > INT32_MAX || SDL_AudioStreamPut(voice.stream_, samples, static_cast<int>(bytes)) != 0
        || SDL_AudioStreamFlush(voice.stream_) != 0)
        return false;
    voice.playing_ = true;
    playing_.push_back(&voice);
    return true;
}

void SoundMixer::Stop(MixerVoice& voice)
{
    std::lock_guard hold(lock_);
    voice.playing_ = false;
    std::erase(playing_, &voice);
}

bool SoundMixer::IsPlaying(const MixerVoice& voice)
{
    std::lock_guard hold(lock_);
    return voice.playing_;
}

void SoundMixer::SetGain(MixerVoice& voice, float gain)
{
    std::lock_guard hold(lock_);
    voice.gain_ = gain;
}

void SoundMixer::PlayStream(MixerVoice& voice, bool playing)
{
    std::lock_guard hold(lock_);
    voice.streaming_ = true;
    voice.playing_ = playing;
    std::erase(playing_, &voice);
    if (playing)
        playing_.push_back(&voice);
}

bool SoundMixer::Append(MixerVoice& voice, const void* samples, std::size_t bytes)
{
    std::lock_guard hold(lock_);
    return bytes <= INT32_MAX && SDL_AudioStreamPut(voice.stream_, samples, static_cast<int>(bytes)) == 0;
}

void SoundMixer::Flush(MixerVoice& voice)
{
    std::lock_guard hold(lock_);
    SDL_AudioStreamFlush(voice.stream_);
}

void SoundMixer::Clear(MixerVoice& voice)
{
    std::lock_guard hold(lock_);
    SDL_AudioStreamClear(voice.stream_);
}

std::uint64_t SoundMixer::FramesPlayed(const MixerVoice& voice)
{
    std::lock_guard hold(lock_);
    return voice.framesPlayed_;
}

std::size_t SoundMixer::PendingBytes(const MixerVoice& voice)
{
    std::lock_guard hold(lock_);
    const int available = SDL_AudioStreamAvailable(voice.stream_);
    return available > 0 ? static_cast<std::size_t>(available) : 0;
}

void SoundMixer::SetBalance(MixerVoice& voice, float left, float right)
{
    std::lock_guard hold(lock_);
    voice.leftGain_ = left;
    voice.rightGain_ = right;
}

void SoundMixer::MixCallback(void* mixer, Uint8* output, int bytes)
{
    static_cast<SoundMixer*>(mixer)->Mix(reinterpret_cast<float*>(output),
                                         static_cast<std::size_t>(bytes) / sizeof(float));
}

// Sums every playing voice, each at its gains, and clamps the sum to the float range.
// A streaming voice that runs dry stays in the list.
void SoundMixer::Mix(float* output, std::size_t count)
{
    std::fill(output, output + count, 0.0f);
    std::lock_guard hold(lock_);
    if (voiceSamples_.size() < count)
        voiceSamples_.resize(count);
    const std::size_t channels = output_.channels;
    std::erase_if(playing_, [&](MixerVoice* voice) {
        const int got =
            SDL_AudioStreamGet(voice->stream_, voiceSamples_.data(), static_cast<int>(count * sizeof(float)));
        const std::size_t samples = got > 0 ? static_cast<std::size_t>(got) / sizeof(float) : 0;
        for (std::size_t i = 0; i < samples; ++i) {
            float gain = voice->gain_;
            if (channels >= 2 && i % channels < 2)
                gain *= i % channels == 0 ? voice->leftGain_ : voice->rightGain_;
            output[i] += voiceSamples_[i] * gain;
        }
        voice->framesPlayed_ += samples / channels;
        if (voice->streaming_ || SDL_AudioStreamAvailable(voice->stream_) > 0)
            return false;
        voice->playing_ = false;
        return true;
    });
    for (std::size_t i = 0; i < count; ++i)
        output[i] = std::clamp(output[i], -1.0f, 1.0f);
}
