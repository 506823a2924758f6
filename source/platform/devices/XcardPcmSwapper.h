#pragma once
// The Xcard software's "PCM Swapper": takes 16-bit PCM at 48 kHz or 44.1 kHz on
// "Input" and hands it on "Output" with the byte order of every sample swapped, as the
// decoder's "Audio In" takes it. Any other format is refused, so the graph converts
// the audio first.
#include "platform/devices/XcardDecoderInterfaces.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/TransformFilter.h"

// The output's subtype: 16-bit PCM, most significant byte first.
inline constexpr GUID MEDIASUBTYPE_XcardSwappedPcm = SubtypeFromCode(MakeFourcc("twos"));

class XcardPcmSwapper final : public CTransformFilter {
public:
    XcardPcmSwapper();

    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    // The input's format with the swapped subtype.
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT Transform(IMediaSample* input, IMediaSample* output) override;
};
