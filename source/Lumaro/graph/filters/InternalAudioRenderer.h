#pragma once
// The renderer that ends analysis graphs on the audio side: it plays nothing and hands
// 16-bit stereo 44.1 kHz PCM in blocks of a fixed size to a consumer (IAudioTap) until
// the consumer says stop. A partly filled block waits for the next sample; the rest of
// the sample in which the consumer stopped is dropped.
#include "Lumaro/graph/filters/FilterControls.h"
#include "platform/dshow/core/BaseRenderer.h"

#include <atomic>
#include <vector>

class InternalAudioRenderer : public WithInterfaces<CBaseRenderer, IAudioTap> {
public:
    static constexpr CLSID Clsid = MakeGuid("038F9373-1848-43F4-B85D-0B7368567788");

    InternalAudioRenderer();

    HRESULT Start(DWORD blockSize, AudioTapConsumer* consumer) override;
    // Waits in slices of 1 s, at most 30 of them.
    HRESULT Wait() override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    // Proposes the one type it takes, so that a connection through a converter (the ACM
    // Wrapper) can resample other PCM to it.
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT Stop() override;

private:
    CriticalSection lock_;
    AudioTapConsumer* consumer_ = nullptr;
    UniqueHandle finished_;
    std::vector<BYTE> block_;
    size_t filled_ = 0;
    LONG lastResult_ = 0;
    std::atomic<bool> ended_{false};
};

// E_OUTOFMEMORY when allocation fails, CLASS_E_NOAGGREGATION with an outer object.
ComPtr<InternalAudioRenderer> CreateInternalAudioRenderer(IUnknown* outer, HRESULT* hr);
