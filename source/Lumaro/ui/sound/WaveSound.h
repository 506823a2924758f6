#pragma once
// A RIFF/WAVE sound read once into memory: its whole format and its samples.
#include "platform/com/Stream.h"
#include "platform/sound/Mmio.h"
#include "platform/sound/WaveFormat.h"

#include <string_view>
#include <vector>

// The largest "data" chunk a sound may hold; larger sounds fail with E_OUTOFMEMORY.
inline constexpr DWORD kMaxWaveSampleBytes = 64u * 1024 * 1024;

class WaveSound {
public:
    // S_OK; E_FAIL for a malformed file (a chunk larger than what holds it, a format
    // record that runs past its chunk, samples that end early); E_OUTOFMEMORY for
    // samples beyond kMaxWaveSampleBytes or that cannot be allocated; or the stream's
    // error. A failed load leaves the sound as it was.
    HRESULT LoadWaveFile(std::wstring_view path);
    HRESULT LoadWaveStream(IStream* stream);

    // 18 bytes plus cbSize; empty until loaded.
    const std::vector<BYTE>& FormatBytes() const { return format_; }
    const WAVEFORMATEX* Format() const;
    const std::vector<BYTE>& Samples() const { return samples_; }
    DWORD SampleBytes() const { return static_cast<DWORD>(samples_.size()); }

private:
    HRESULT LoadWave(HMMIO file);

    std::vector<BYTE> format_;
    std::vector<BYTE> samples_;
};
