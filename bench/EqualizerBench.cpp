// Samples per second through the equalizer with every band active: stereo 16-bit PCM
// at 48 kHz in buffers of 4096 frames, transformed in place as the streaming thread
// does (one sample counts one frame of both channels).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "Lumaro/graph/filters/Equalizer.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/core/MemAllocator.h"

namespace {

constexpr LONG kFrames = 4096;
constexpr WORD kChannels = 2;

CMediaType StereoType()
{
    CMediaType type(MEDIATYPE_Audio);
    type.SetSubtype(MEDIASUBTYPE_PCM);
    type.SetFormatType(FORMAT_WaveFormatEx);
    auto* format = reinterpret_cast<WAVEFORMATEX*>(type.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    format->wFormatTag = 1;
    format->nChannels = kChannels;
    format->nSamplesPerSec = 48000;
    format->wBitsPerSample = 16;
    format->nBlockAlign = kChannels * 2;
    format->nAvgBytesPerSec = 48000 * format->nBlockAlign;
    return type;
}

void EqualizeStereo48k(benchmark::State& state)
{
    HRESULT hr = E_FAIL;
    ComPtr<Equalizer> equalizer = CreateEqualizer(nullptr, &hr);
    const float gains[11] = {0.2f, 0.5f, -0.5f, 0.3f, -0.3f, 0.1f, -0.1f, 0.4f, -0.4f, 0.6f, -0.6f};
    equalizer->SetGains(gains);
    auto allocator = MakeComObject<CMemAllocator>();
    ALLOCATOR_PROPERTIES wanted{1, kFrames * kChannels * 2, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    allocator->SetProperties(&wanted, &actual);
    allocator->Commit();

    std::vector<SHORT> music(static_cast<size_t>(kFrames) * kChannels);
    for (size_t i = 0; i < music.size(); ++i)
        music[i] =
            static_cast<SHORT>(8000 * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i / 2) / 48000));
    CMediaType type = StereoType();
    bool first = true;
    for (auto _ : state) {
        ComPtr<IMediaSample> sample;
        allocator->GetBuffer(sample.GetAddressOf(), nullptr, nullptr, 0);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::memcpy(data, music.data(), music.size() * sizeof(SHORT));
        sample->SetActualDataLength(static_cast<LONG>(music.size() * sizeof(SHORT)));
        if (first)
            sample->SetMediaType(&type);
        first = false;
        equalizer->Transform(sample.Get());
        benchmark::DoNotOptimize(data);
    }
    LONG active = 0;
    equalizer->IsActive(&active);
    if (!active)
        state.SkipWithError("the equalizer did not take the format");
    state.SetItemsProcessed(state.iterations() * kFrames);
    allocator->Decommit();
}

BENCHMARK(EqualizeStereo48k)->Unit(benchmark::kMicrosecond);

} // namespace
