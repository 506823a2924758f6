#pragma once
// The Xcard picture encoder: each 32-bit picture of the picture source becomes one
// MPEG-4 Visual frame ("RMP4", the first with the stream header); a sample that the
// source marked as a repeat re-sends the previous frame unchanged. Its output pin "Out"
// answers seeking through the linked audio pin, so a seek on the picture branch acts
// on the audio stream.
#include "Lumaro/graph/xcard/Mpeg4StreamEncoder.h"
#include "Lumaro/graph/xcard/XcardPictureControls.h"
#include "platform/dshow/core/TransformFilter.h"

#include <atomic>

class PictureEncoderOutputPin : public CTransformOutputPin {
public:
    PictureEncoderOutputPin(CTransformFilter& filter, CriticalSection& lock, ComPtr<IPin> audioPin);

    // IMediaSeeking and IMediaPosition of the linked audio pin (E_NOINTERFACE without).
    HRESULT QueryInterface(REFIID riid, void** object) override;
    // "Out".
    HRESULT QueryId(LPWSTR* id) override;

private:
    ComPtr<IPin> audioPin_;
};

class PictureEncoder : public WithInterfaces<CTransformFilter, IPictureRepeat> {
public:
    static constexpr CLSID Clsid = MakeGuid("8269D0B0-9D14-4D1E-92E9-CA0A5C74CF1F");

    PictureEncoder(std::uint32_t numerator, std::uint32_t denominator, bool interlace, ComPtr<IPin> audioPin);

    HRESULT SetRepeat(BOOL repeat) override;

    // FORMAT_VideoInfo (else E_INVALIDARG), RGB32 video of 32 bits and at most
    // 720 x 576 pixels (else E_FAIL).
    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) override;
    // One buffer of the output sample size + 2,048 bytes; E_UNEXPECTED unconnected.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    // The one output type; E_UNEXPECTED while the input is unconnected.
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;
    HRESULT Transform(IMediaSample* input, IMediaSample* output) override;
    HRESULT Receive(IMediaSample* sample) override;

private:
    HRESULT Encode(IMediaSample* sample);

    Mpeg4StreamFormat format_;
    std::atomic<bool> repeat_{false};
    bool qualityReported_ = false;
    CMediaType outputType_;
    Mpeg4StreamEncoder encoder_;
};

// numerator / denominator pictures a second (25 or 30 over 1), the interlace request and
// the audio pin that answers seeking for the output pin (may be null). E_OUTOFMEMORY,
// CLASS_E_NOAGGREGATION with an outer object.
ComPtr<PictureEncoder> CreatePictureEncoder(IUnknown* outer, HRESULT* hr, std::uint32_t numerator,
                                            std::uint32_t denominator, bool interlace, IPin* audioPin);
