#pragma once
// The ACM Wrapper (pins "In" and "Out"): takes uncompressed audio (PCM of 8, 16, 24 or
// 32 bits, float of 32 or 64 bits, 1 to 8 channels, plain or extensible) and gives
// 16-bit PCM of the same channels and rate, or, when the downstream pin asks for it,
// another PCM layout (channels, rate, sample size); the conversion is libswresample's
// (PcmConverter.h). Its output offers 16-bit PCM with the input's channels first,
// then 16-bit stereo.
//
// Each input sample is converted whole and delivered in as many output buffers as it
// needs, the first carrying the input's start time and the others times advanced by
// the frames before them. At the end of the stream the frames a rate conversion holds
// back are delivered, timed on from the last output, before the end is passed on.
#include "platform/dshow/core/TransformFilter.h"
#include "platform/dshow/installed/PcmConverter.h"

#include <memory>
#include <optional>
#include <vector>

class AcmWrapper : public CTransformFilter {
public:
    static constexpr CLSID Clsid = MakeGuid("6A08CF80-0E18-11CF-A24D-0020AFD79767");

    AcmWrapper();

    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;
    HRESULT BreakConnect(PIN_DIRECTION direction) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT EndFlush() override;

private:
    // Delivers converted_ timed from start; the buffers take the input sample's
    // properties when there is one.
    HRESULT DeliverConverted(IMediaSample* input, REFERENCE_TIME start);

    std::optional<PcmLayout> inputLayout_;
    std::unique_ptr<PcmConverter> converter_;
    std::vector<BYTE> converted_;
    // Whether the stream's samples are timed, and where the next output starts.
    bool timed_ = false;
    REFERENCE_TIME nextStart_ = 0;
};
