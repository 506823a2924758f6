#pragma once
// The interface's sound player: every play gets a new secondary buffer with a copy of
// the samples, so a sound can overlap itself; buffers that have finished are released
// at the next play. Used on the interface thread only.
#include "Lumaro/ui/sound/SoundBuffer.h"
#include "Lumaro/ui/sound/WaveSound.h"
#include "platform/window/WindowTypes.h"

#include <memory>
#include <vector>

class UiSound {
public:
    // volume: hundredths of a decibel for ordinary plays (0 is full volume).
    explicit UiSound(LONG volume) : volume_(volume) {}
    ~UiSound();
    UiSound(const UiSound&) = delete;
    UiSound& operator=(const UiSound&) = delete;

    // Releases any device and opens the default one at the cooperative level.
    HRESULT CreateDevice(HWND window, DWORD level);
    bool HasDevice() const { return device_ != nullptr; }
    // S_OK; E_UNEXPECTED without a device (the list untouched); E_FAIL for a sound
    // without samples; or the buffer's error.
    HRESULT Play(const WaveSound& sound, bool fullVolume);
    // The volume of later ordinary plays.
    void SetVolume(LONG volume) { volume_ = volume; }
    // Deletes every play, oldest first, and releases the device.
    void ReleaseDevice();

    // The plays not yet swept, oldest first.
    const std::vector<std::unique_ptr<SoundBuffer>>& Playing() const { return playing_; }

private:
    void SweepFinished();
    HRESULT Fill(IDirectSoundBuffer* buffer, const WaveSound& sound);

    ComPtr<IDirectSound8> device_;
    std::vector<std::unique_ptr<SoundBuffer>> playing_;
    LONG volume_;
};
