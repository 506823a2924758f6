/*
 * Plays loaded wave sounds through DirectSound. Play first sweeps finished entries from playing_,
 * then creates a buffer in the sound's own format, has Fill copy the samples in, sets the volume
 * and starts it. On success the buffer joins playing_, which keeps it alive while it sounds.
 * CreateDevice has to succeed before Play can, and replacing or releasing the device drops the
 * entries in playing_ first.
 */
#include "Lumaro/ui/sound/UiSound.h"

#include "common/TraceLog.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

namespace {

constexpr DWORD kPlayBufferFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_STICKYFOCUS | DSBCAPS_GLOBALFOCUS;

} // namespace

UiSound::~UiSound()
{
    ReleaseDevice();
}

HRESULT UiSound::CreateDevice(HWND window, DWORD level)
{
    ReleaseDevice();
    ComPtr<IDirectSound8> device;
    HRESULT hr = DirectSoundCreate8(nullptr, &device, nullptr);
    if (SUCCEEDED(hr))
        hr = device->SetCooperativeLevel(window, level);
    if (FAILED(hr)) {
        GetTraceLog().Error(hr, L"Sound device not created");
        return hr;
    }
    // device_ is set only once the level is accepted; after a failure the player has no device, as
    // the old one is already gone.
    device_ = std::move(device);
    return S_OK;
}

void UiSound::ReleaseDevice()
{
    // Erasing from the front gives the oldest-first order, and the buffers go before the device
    // that made them.
    while (!playing_.empty())
        playing_.erase(playing_.begin());
    device_ = nullptr;
}

void UiSound::SweepFinished()
{
    // A buffer whose status cannot be read stays in the list.
    std::erase_if(playing_, [](const std::unique_ptr<SoundBuffer>& entry) {
        DWORD status = 0;
        return SUCCEEDED(entry->buffer->GetStatus(&status)) && !(status & DSBSTATUS_PLAYING);
    });
}

HRESULT UiSound::Play(const WaveSound& sound, bool fullVolume)
{
    SweepFinished();
    if (!device_)
        return E_UNEXPECTED;
    if (sound.SampleBytes() == 0)
        return E_FAIL;
    DSBUFFERDESC description{};
    description.dwSize = sizeof description;
    description.dwFlags = kPlayBufferFlags;
    description.dwBufferBytes = sound.SampleBytes();
    description.lpwfxFormat = const_cast<WAVEFORMATEX*>(sound.Format());
    ComPtr<IDirectSoundBuffer> buffer;
    HRESULT hr = device_->CreateSoundBuffer(&description, &buffer, nullptr);
    if (SUCCEEDED(hr))
        hr = Fill(buffer.Get(), sound);
    if (SUCCEEDED(hr))
        hr = buffer->SetVolume(fullVolume ? DSBVOLUME_MAX : volume_);
    if (SUCCEEDED(hr))
        hr = buffer->Play(0, 0, 0);
    if (FAILED(hr))
        return hr;
    try {
        playing_.push_back(
            std::make_unique<SoundBuffer>(SoundBuffer{buffer, description.dwBufferBytes, kPlayBufferFlags}));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Restores a lost buffer, then copies the samples and pads the rest with silence.
HRESULT UiSound::Fill(IDirectSoundBuffer* buffer, const WaveSound& sound)
{
    DWORD status = 0;
    HRESULT hr = buffer->GetStatus(&status);
    if (SUCCEEDED(hr) && (status & DSBSTATUS_BUFFERLOST)) {
        while ((hr = buffer->Restore()) == DSERR_BUFFERLOST)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    void* bytes = nullptr;
    DWORD lockedBytes = 0;
    hr = buffer->Lock(0, 0, &bytes, &lockedBytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
    if (FAILED(hr))
        return hr;
    const DWORD copied = std::min(lockedBytes, sound.SampleBytes());
    std::memcpy(bytes, sound.Samples().data(), copied);
    // Silence is the middle of the sample range: 8-bit wave samples are unsigned, so 0x80, while
    // wider ones are signed, so 0.
    const BYTE silence = sound.Format()->wBitsPerSample == 8 ? 0x80 : 0;
    std::memset(static_cast<BYTE*>(bytes) + copied, silence, lockedBytes - copied);
    return buffer->Unlock(bytes, lockedBytes, nullptr, 0);
}
