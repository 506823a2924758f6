#pragma once
// Uncompressed audio types: reading the layout of a PCM or IEEE-float type (plain or
// extensible WAVEFORMATEX), making one, and the buffers of a PCM output pin. The audio
// renderer, the ACM Wrapper and the audio decoder share them.
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/core/SampleInterfaces.h"

#include <optional>

struct PcmLayout {
    bool isFloat = false;
    WORD bitsPerSample = 0;
    WORD channels = 0;
    DWORD samplesPerSec = 0;
    // WAVE speaker bits; the usual mask for the channel count when the type gives none.
    DWORD channelMask = 0;

    WORD BlockAlign() const { return static_cast<WORD>(channels * bitsPerSample / 8); }
};

// The layout of MEDIATYPE_Audio with FORMAT_WaveFormatEx carrying integer PCM of 8,
// 16, 24 or 32 bits or float of 32 or 64 bits, 1 to 8 channels, a rate and a block
// alignment that matches; nullopt for any other type.
std::optional<PcmLayout> PcmLayoutOf(const AM_MEDIA_TYPE& type);

// The WAVE speaker bits of the usual layout for 1 to 8 channels.
DWORD DefaultChannelMask(WORD channels);

// The layout's speaker bits: its channel mask, or the usual one for its channel count.
DWORD ChannelMaskOf(const PcmLayout& layout);

// The media type of the layout: a plain WAVEFORMATEX up to two channels,
// WAVEFORMATEXTENSIBLE with the channel mask above; fixed-size samples of one block.
// false when memory runs out.
bool MakePcmType(const PcmLayout& layout, CMediaType& type);

// The same layout as a plain WAVEFORMATEX record (the tag PCM or IEEE float).
WAVEFORMATEX PlainWaveFormat(const PcmLayout& layout);

// The allocator of an output pin of the PCM type `type`: buffers of at least a quarter
// of a second in whole frames, at least four of them. E_UNEXPECTED when the type is no
// PCM layout; E_FAIL when the allocator gives buffers smaller than one frame.
HRESULT DecidePcmBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request, const AM_MEDIA_TYPE& type);
