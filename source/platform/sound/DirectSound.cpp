/*
 * Implements the header's sound interfaces over a software mixer. DirectSoundCreate8 opens a
 * SoundMixer and gives it to a device object, whose CreateSoundBuffer pairs a block of sample
 * bytes with a mixer voice made for the mixer's output format. A caller fills the bytes through
 * Lock, and Play hands them to the mixer. Status, volume and stop requests also go to the mixer,
 * reached through the buffer's reference to its device.
 */
#include "platform/sound/DirectSound.h"

#include "platform/com/ComObject.h"
#include "platform/sound/SoundMixer.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Any flag outside this mask makes CreateSoundBuffer fail, so DSBCAPS_PRIMARYBUFFER is refused.
// The two focus flags are accepted without effect; only DSBCAPS_CTRLVOLUME is tested later.
constexpr DWORD kSupportedBufferFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_STICKYFOCUS | DSBCAPS_GLOBALFOCUS;

// Read when a device is opened with kSpeakerChannels, so a change leaves devices that are already
// open as they were. Atomic, so setting and opening may happen on different threads.
std::atomic<int> speakerChannels{2};

bool IsDeviceChannelCount(int channels)
{
    return channels == 1 || channels == 2 || channels == 6 || channels == 8;
}

class SoundDevice : public ComObject<IDirectSound8> {
public:
    explicit SoundDevice(std::unique_ptr<SoundMixer> mixer) : mixer_(std::move(mixer)) {}

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer, IUnknown* outer) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD level) override;
    HRESULT GetSpeakerConfig(DWORD* config) override;

    SoundMixer& Mixer() { return *mixer_; }

private:
    std::unique_ptr<SoundMixer> mixer_;
};

// A secondary buffer: its bytes, and the voice that plays them. The buffer holds its
// device, so the mixer outlives every voice; a buffer destroyed while it plays stops.
class SecondaryBuffer : public ComObject<IDirectSoundBuffer> {
public:
    SecondaryBuffer(ComPtr<SoundDevice> device, DWORD flags, std::vector<BYTE> bytes, std::unique_ptr<MixerVoice> voice)
            : device_(std::move(device)),
              flags_(flags),
              bytes_(std::move(bytes)),
              voice_(std::move(voice))
    {}
    // The mixer must let go of the voice before the members, and with them the voice and its
    // bytes, are destroyed.
    ~SecondaryBuffer() override { device_->Mixer().Stop(*voice_); }

    HRESULT GetStatus(DWORD* status) override
    {
        if (!status)
            return DSERR_INVALIDPARAM;
        *status = device_->Mixer().IsPlaying(*voice_) ? DSBSTATUS_PLAYING : 0;
        return DS_OK;
    }

    HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                 DWORD flags) override
    {
        if (!part1 || !bytes1 || (flags & DSBLOCK_FROMWRITECURSOR))
            return DSERR_INVALIDPARAM;
        if (flags & DSBLOCK_ENTIREBUFFER) {
            offset = 0;
            bytes = static_cast<DWORD>(bytes_.size());
        }
        // Testing the offset first keeps the subtraction from wrapping below zero. With 1000
        // bytes, offset 900 and length 200, 200 exceeds the 100 left and the call fails; a range
        // never wraps round to the start, which is why one part is enough.
        if (offset >= bytes_.size() || bytes == 0 || bytes > bytes_.size() - offset)
            return DSERR_INVALIDPARAM;
        *part1 = bytes_.data() + offset;
        *bytes1 = bytes;
        if (part2)
            *part2 = nullptr;
        if (bytes2)
            *bytes2 = 0;
        return DS_OK;
    }

    HRESULT Play(DWORD, DWORD, DWORD flags) override
    {
        if (flags & DSBPLAY_LOOPING)
            return DSERR_INVALIDPARAM;
        // A refused start is reported as lack of memory, the only failure passed on from the mixer
        // here.
        return device_->Mixer().Start(*voice_, bytes_.data(), bytes_.size()) ? DS_OK : E_OUTOFMEMORY;
    }

    HRESULT SetVolume(LONG volume) override
    {
        if (!(flags_ & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        // Dividing by 2000.0 keeps the fraction: -2000 gives a gain of 0.1 and 0 gives 1.
        // DSBVOLUME_MIN gives 0.00001, very quiet but not zero.
        device_->Mixer().SetGain(*voice_, static_cast<float>(std::pow(10.0, volume / 2000.0)));
        return DS_OK;
    }

    HRESULT Stop() override
    {
        device_->Mixer().Stop(*voice_);
        return DS_OK;
    }

    // Lock hands out a pointer into bytes_ itself, so there is nothing to copy back here.
    HRESULT Unlock(void* part1, DWORD bytes1, void*, DWORD) override
    {
        const auto* first = static_cast<BYTE*>(part1);
        if (!first || first < bytes_.data() || bytes1 > bytes_.size() - static_cast<std::size_t>(first - bytes_.data()))
            return DSERR_INVALIDPARAM;
        return DS_OK;
    }

    HRESULT Restore() override { return DS_OK; }

private:
    // Declared first and so destroyed last: the voice and bytes go while the device reference is
    // still held.
    ComPtr<SoundDevice> device_;
    DWORD flags_;
    std::vector<BYTE> bytes_;
    std::unique_ptr<MixerVoice> voice_;
};

HRESULT SoundDevice::CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer, IUnknown* outer)
{
    if (!buffer)
        return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (outer)
        return DSERR_NOAGGREGATION;
    if (!description || description->dwSize != sizeof(DSBUFFERDESC) || !description->lpwfxFormat
        || (description->dwFlags & ~kSupportedBufferFlags) || description->dwBufferBytes < DSBSIZE_MIN
        || description->dwBufferBytes > DSBSIZE_MAX)
        return DSERR_INVALIDPARAM;
    // More than two channels skips voice creation, so it ends in the same DSERR_BADFORMAT as a
    // format that yields no voice.
    std::unique_ptr<MixerVoice> voice = description->lpwfxFormat->nChannels <= 2
        ? MixerVoice::Create(*description->lpwfxFormat, mixer_->Output())
        : nullptr;
    if (!voice)
        return DSERR_BADFORMAT;
    std::vector<BYTE> bytes;
    // A size up to DSBSIZE_MAX may not be available; the exception becomes an HRESULT instead of
    // leaving the interface call.
    try {
        bytes.resize(description->dwBufferBytes);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Silence until filled: 8-bit samples are unsigned.
    const bool unsignedSamples =
        description->lpwfxFormat->wFormatTag == WAVE_FORMAT_PCM && description->lpwfxFormat->wBitsPerSample == 8;
    // Zero would be the lowest value of an unsigned sample, not its midpoint; for 16-bit and float
    // samples zero is the midpoint.
    std::memset(bytes.data(), unsignedSamples ? 0x80 : 0, bytes.size());
    ComPtr<SecondaryBuffer> made = MakeComObject<SecondaryBuffer>(ComPtr<SoundDevice>(this), description->dwFlags,
                                                                  std::move(bytes), std::move(voice));
    if (!made)
        return E_OUTOFMEMORY;
    *buffer = made.Detach();
    return DS_OK;
}

// Every level mixes alike: no other program's sound is ever muted for this one.
HRESULT SoundDevice::SetCooperativeLevel(HWND, DWORD level)
{
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
        return DSERR_INVALIDPARAM;
    return DS_OK;
}

HRESULT SoundDevice::GetSpeakerConfig(DWORD* config)
{
    if (!config)
        return DSERR_INVALIDPARAM;
    // The mixer's output decides, not the count asked for at opening; the default case covers two
    // channels.
    switch (mixer_->Output().channels) {
    case 1:
        *config = DSSPEAKER_MONO;
        return DS_OK;
    case 6:
        *config = DSSPEAKER_5POINT1;
        return DS_OK;
    case 8:
        *config = DSSPEAKER_7POINT1;
        return DS_OK;
    default:
        *config = DSSPEAKER_STEREO;
        return DS_OK;
    }
}

} // namespace

bool SetSpeakerChannels(int channels)
{
    if (!IsDeviceChannelCount(channels))
        return false;
    speakerChannels = channels;
    return true;
}

HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** sound, IUnknown* outer, int channels)
{
    if (!sound)
        return DSERR_INVALIDPARAM;
    *sound = nullptr;
    if (outer)
        return DSERR_NOAGGREGATION;
    if (device)
        return DSERR_NODRIVER;
    // The placeholder is -1, which the check below would refuse, so it must be replaced first.
    if (channels == kSpeakerChannels)
        channels = speakerChannels;
    if (!IsDeviceChannelCount(channels))
        return DSERR_INVALIDPARAM;
    std::unique_ptr<SoundMixer> mixer = SoundMixer::Open(channels);
    if (!mixer)
        return DSERR_NODRIVER;
    *sound = MakeComObject<SoundDevice>(std::move(mixer)).Detach();
    // A failed allocation leaves the pointer null, which is what this tests.
    return *sound ? DS_OK : E_OUTOFMEMORY;
}
