/*
 * Reads PCM and IEEE-float audio types into a small layout record, builds types from such a record
 * and sizes output buffers by it. PcmLayoutOf is the gate: a layout it returns has 1 to 8
 * channels, a block size above zero and a mask with one speaker per channel. MakePcmType goes the
 * opposite way, starting from PlainWaveFormat. DecidePcmBufferSize passes its type through the
 * gate first, because it divides by the block size.
 */
#include "platform/dshow/installed/PcmFormat.h"

#include "platform/dshow/core/Guids.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace {

bool IsSupported(bool isFloat, WORD bits)
{
    return isFloat ? bits == 32 || bits == 64 : bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

} // namespace

DWORD DefaultChannelMask(WORD channels)
{
    // Indexed by the channel count, each entry with as many bits set as there are channels: 6
    // gives 0x3F. A count of 0 or above 8 gives 0.
    constexpr DWORD kMasks[] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0x63F};
    return channels < std::size(kMasks) ? kMasks[channels] : 0;
}

DWORD ChannelMaskOf(const PcmLayout& layout)
{
    return layout.channelMask ? layout.channelMask : DefaultChannelMask(layout.channels);
}

std::optional<PcmLayout> PcmLayoutOf(const AM_MEDIA_TYPE& type)
{
    if (type.majortype != MEDIATYPE_Audio)
        return std::nullopt;
    const WAVEFORMATEX* format = WaveFormatOf(type);
    if (!format)
        return std::nullopt;
    PcmLayout layout;
    layout.bitsPerSample = format->wBitsPerSample;
    layout.channels = format->nChannels;
    layout.samplesPerSec = format->nSamplesPerSec;
    if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        const WAVEFORMATEXTENSIBLE* extensible = WaveFormatExtensibleOf(type);
        if (!extensible
            || (extensible->SubFormat != MEDIASUBTYPE_PCM && extensible->SubFormat != MEDIASUBTYPE_IEEE_FLOAT))
            return std::nullopt;
        layout.isFloat = extensible->SubFormat == MEDIASUBTYPE_IEEE_FLOAT;
        layout.channelMask = extensible->dwChannelMask;
    } else if (format->wFormatTag == WAVE_FORMAT_PCM || format->wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
        // A plain tag leaves channelMask at 0, so the bit count check below gives it the default
        // mask.
        layout.isFloat = format->wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
    } else {
        return std::nullopt;
    }
    // The block alignment must be exactly channels x bits / 8, for example 12 for 6 channels of 16
    // bits. The rate limit keeps byte counts within 32 bits: 768000 frames of 64 bytes are
    // 49152000.
    if (!IsSupported(layout.isFloat, layout.bitsPerSample) || layout.channels < 1 || layout.channels > 8
        || layout.samplesPerSec == 0 || layout.samplesPerSec > 768000 || format->nBlockAlign != layout.BlockAlign())
        return std::nullopt;
    // A mask that does not name one speaker per channel is not used.
    if (std::popcount(layout.channelMask) != layout.channels)
        layout.channelMask = DefaultChannelMask(layout.channels);
    return layout;
}

WAVEFORMATEX PlainWaveFormat(const PcmLayout& layout)
{
    WAVEFORMATEX format{};
    format.wFormatTag = layout.isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    format.nChannels = layout.channels;
    format.nSamplesPerSec = layout.samplesPerSec;
    format.nBlockAlign = layout.BlockAlign();
    format.nAvgBytesPerSec = layout.samplesPerSec * format.nBlockAlign;
    format.wBitsPerSample = layout.bitsPerSample;
    return format;
}

bool MakePcmType(const PcmLayout& layout, CMediaType& type)
{
    // The caller's type is overwritten from here on, even if setting the format block then fails.
    type = CMediaType(MEDIATYPE_Audio);
    type.SetSubtype(layout.isFloat ? MEDIASUBTYPE_IEEE_FLOAT : MEDIASUBTYPE_PCM);
    type.SetFormatType(FORMAT_WaveFormatEx);
    type.SetSampleSize(layout.BlockAlign());
    const WAVEFORMATEX plain = PlainWaveFormat(layout);
    if (layout.channels <= 2)
        return type.SetFormat(reinterpret_cast<const BYTE*>(&plain), sizeof plain);
    WAVEFORMATEXTENSIBLE extensible{};
    extensible.Format = plain;
    extensible.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    // cbSize counts only the bytes after the WAVEFORMATEX part.
    extensible.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    extensible.Samples.wValidBitsPerSample = layout.bitsPerSample;
    extensible.dwChannelMask = ChannelMaskOf(layout);
    extensible.SubFormat = layout.isFloat ? MEDIASUBTYPE_IEEE_FLOAT : MEDIASUBTYPE_PCM;
    return type.SetFormat(reinterpret_cast<const BYTE*>(&extensible), sizeof extensible);
}

HRESULT DecidePcmBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request, const AM_MEDIA_TYPE& type)
{
    if (!allocator || !request)
        return E_POINTER;
    const std::optional<PcmLayout> layout = PcmLayoutOf(type);
    if (!layout)
        return E_UNEXPECTED;
    const LONG block = layout->BlockAlign();
    const LONG quarter = static_cast<LONG>(layout->samplesPerSec / 4) * block;
    // The quarter second and the single block are both multiples of the block, so the rounding
    // down below cannot go under them. At 44100 Hz with 4-byte frames the quarter is 11025 x 4 =
    // 44100 bytes, and a request for 50001 becomes 50000. The single block matters only for rates
    // under 4, where the quarter is 0.
    request->cbBuffer = std::max(request->cbBuffer, std::max(quarter, block));
    request->cbBuffer -= request->cbBuffer % block;
    request->cBuffers = std::max<LONG>(request->cBuffers, 4);
    request->cbAlign = std::max<LONG>(request->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // The allocator may settle on other sizes than requested; one that holds at least a frame is
    // accepted.
    return actual.cbBuffer < block ? E_FAIL : S_OK;
}
