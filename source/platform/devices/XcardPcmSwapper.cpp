/*
 * Byte-swaps 16-bit PCM between one input and one output pin. The connection settles first: an
 * input type is checked, the output type is derived from it with just the subtype changed, and the
 * pair is compared before buffers are sized. Transform then copies each sample into a separate
 * output buffer with its two bytes exchanged.
 */
#include "platform/devices/XcardPcmSwapper.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"

#include <cstring>

namespace {
constexpr LONG kSwapperBuffers = 4;
constexpr LONG kSwapperBufferSize = 32768;

bool IsSwappablePcm(const CMediaType& type)
{
    if (type.majortype != MEDIATYPE_Audio || type.subtype != MEDIASUBTYPE_PCM)
        return false;
    const WAVEFORMATEX* format = WaveFormatOf(type);
    return format && format->wFormatTag == 1 && format->wBitsPerSample == 16 && format->nChannels > 0
        && (format->nSamplesPerSec == 48000 || format->nSamplesPerSec == 44100);
}
}

XcardPcmSwapper::XcardPcmSwapper() : CTransformFilter(CLSID_XcardPcmSwapper, L"Input", L"Output")
{}

HRESULT XcardPcmSwapper::CheckInputType(const CMediaType* type)
{
    return IsSwappablePcm(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT XcardPcmSwapper::CheckTransform(const CMediaType* input, const CMediaType* output)
{
    // The format block must match byte for byte, so rate, channels and bit depth pass through
    // unchanged and the subtype alone tells the decoder that the bytes are swapped.
    if (!IsSwappablePcm(*input) || output->majortype != MEDIATYPE_Audio
        || output->subtype != MEDIASUBTYPE_XcardSwappedPcm || output->FormatLength() != input->FormatLength()
        || std::memcmp(output->Format(), input->Format(), input->FormatLength()) != 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT XcardPcmSwapper::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (!Input().IsConnected())
        return E_UNEXPECTED;
    *type = Input().CurrentMediaType();
    type->SetSubtype(MEDIASUBTYPE_XcardSwappedPcm);
    return S_OK;
}

HRESULT XcardPcmSwapper::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    request->cBuffers = kSwapperBuffers;
    request->cbBuffer = kSwapperBufferSize;
    if (request->cbAlign < 1)
        request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // An allocator may succeed and still grant less than was asked, so the granted size is checked
    // as well.
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT XcardPcmSwapper::Transform(IMediaSample* input, IMediaSample* output)
{
    BYTE* from = nullptr;
    BYTE* to = nullptr;
    HRESULT hr = input->GetPointer(&from);
    if (SUCCEEDED(hr))
        hr = output->GetPointer(&to);
    if (FAILED(hr))
        return hr;
    const LONG length = input->GetActualDataLength();
    if (length > output->GetSize())
        return E_FAIL;
    // A trailing odd byte is no sample and is passed as it is.
    for (LONG i = 0; i + 1 < length; i += 2) {
        // Input and output must be different buffers: in place, this write would destroy the byte
        // the next line reads. The bytes 34 12 become 12 34; with a length of 5, two pairs are
        // swapped and byte 4 is copied below.
        to[i] = from[i + 1];
        to[i + 1] = from[i];
    }
    if (length % 2 != 0)
        to[length - 1] = from[length - 1];
    return output->SetActualDataLength(length);
}
