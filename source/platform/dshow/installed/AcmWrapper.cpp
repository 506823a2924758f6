/*
 * Converts each incoming PCM sample and sends the result on in one or more output buffers. Setting
 * the input type stores its layout, from which the output types are offered; setting the output
 * type then builds the converter, so the input has to come first. Receive fills converted_ and
 * DeliverConverted cuts it to the size of the output buffers. EndOfStream sends the converter's
 * tail down the same path, starting at nextStart_.
 */
#include "platform/dshow/installed/AcmWrapper.h"

#include "platform/dshow/core/Codes.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr REFERENCE_TIME kWrapperUnitsPerSecond = 10000000;

// Refuses 24-bit integers and any float but 32-bit. CheckInputType does not ask this, so such
// layouts can still come in.
bool IsOutputLayout(const PcmLayout& layout)
{
    return layout.isFloat ? layout.bitsPerSample == 32 : layout.bitsPerSample != 24;
}

} // namespace

AcmWrapper::AcmWrapper() : CTransformFilter(Clsid, L"In", L"Out")
{}

HRESULT AcmWrapper::CheckInputType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    return PcmLayoutOf(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AcmWrapper::CheckTransform(const CMediaType* input, const CMediaType* output)
{
    if (!input || !output)
        return E_POINTER;
    const std::optional<PcmLayout> from = PcmLayoutOf(*input);
    const std::optional<PcmLayout> to = PcmLayoutOf(*output);
    // Passing here means only that both layouts are understood; whether a converter can be made
    // between them shows in SetMediaType.
    return from && to && IsOutputLayout(*to) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AcmWrapper::GetMediaType(int position, CMediaType* type)
{
    if (!type)
        return E_POINTER;
    if (position < 0)
        return E_INVALIDARG;
    if (!inputLayout_)
        return VFW_S_NO_MORE_ITEMS;
    // The rate is kept from the input: 24-bit, 6 channels at 48000 Hz is offered as 16-bit with 6
    // channels, then as 16-bit stereo, both at 48000 Hz.
    PcmLayout layout = *inputLayout_;
    layout.isFloat = false;
    layout.bitsPerSample = 16;
    // For stereo input, position 1 would repeat position 0, so it falls to the other branch and
    // ends the list.
    if (position == 1 && layout.channels != 2) {
        layout.channels = 2;
        layout.channelMask = DefaultChannelMask(2);
    } else if (position != 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    return MakePcmType(layout, *type) ? S_OK : E_OUTOFMEMORY;
}

HRESULT AcmWrapper::SetMediaType(PIN_DIRECTION direction, const CMediaType* type)
{
    CriticalSectionLock lock(receiveLock_);
    if (direction == PINDIR_INPUT) {
        inputLayout_ = PcmLayoutOf(*type);
        // A converter built for the old input layout no longer fits. Receive answers E_UNEXPECTED
        // until the output type is set again.
        converter_.reset();
        return S_OK;
    }
    const std::optional<PcmLayout> to = PcmLayoutOf(*type);
    if (!inputLayout_ || !to)
        return VFW_E_TYPE_NOT_ACCEPTED;
    converter_ = PcmConverter::Create(*inputLayout_, *to);
    return converter_ ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AcmWrapper::BreakConnect(PIN_DIRECTION direction)
{
    CriticalSectionLock lock(receiveLock_);
    converter_.reset();
    // Losing the output keeps the input layout, so the output can be connected again without
    // touching the input.
    if (direction == PINDIR_INPUT)
        inputLayout_.reset();
    return S_OK;
}

HRESULT AcmWrapper::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    return DecidePcmBufferSize(allocator, request, output_->CurrentMediaType());
}

HRESULT AcmWrapper::Receive(IMediaSample* sample)
{
    if (!converter_)
        return E_UNEXPECTED;
    BYTE* bytes = nullptr;
    HRESULT hr = sample->GetPointer(&bytes);
    if (FAILED(hr))
        return hr;
    const LONG length = sample->GetActualDataLength();
    // The sign is tested before the cast, which would turn -1 into a huge size.
    if (length < 0 || !converter_->Convert(bytes, static_cast<std::size_t>(length), converted_))
        return E_FAIL;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    timed_ = SUCCEEDED(sample->GetTime(&start, &stop));
    return DeliverConverted(sample, start);
}

HRESULT AcmWrapper::DeliverConverted(IMediaSample* input, REFERENCE_TIME start)
{
    const PcmLayout& to = converter_->To();
    const std::size_t block = to.BlockAlign();
    std::size_t offset = 0;
    std::size_t framesBefore = 0;
    while (offset < converted_.size()) {
        ComPtr<IMediaSample> output;
        HRESULT hr = input ? InitializeOutputSample(input, output.GetAddressOf())
                           : output_->GetDeliveryBuffer(output.GetAddressOf(), nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        if (!input)
            output->SetSyncPoint(TRUE);
        BYTE* target = nullptr;
        hr = output->GetPointer(&target);
        if (FAILED(hr))
            return hr;
        const auto room = static_cast<std::size_t>(output->GetSize());
        // Room is rounded down to whole frames, so no frame is split between buffers: with 4-byte
        // frames, 4098 bytes of room take 4096.
        const std::size_t bytes = std::min(converted_.size() - offset, room - room % block);
        // A buffer smaller than one frame would never advance offset, and the loop would not end.
        if (bytes == 0)
            return E_FAIL;
        std::memcpy(target, converted_.data() + offset, bytes);
        output->SetActualDataLength(static_cast<LONG>(bytes));
        const std::size_t frames = bytes / block;
        if (timed_) {
            // Times come from the running frame count, not from summed durations, so rounding does
            // not build up. At 44100 Hz, 1024 frames end at 232199 and 2048 at 464399, where
            // adding twice would give 464398.
            REFERENCE_TIME first =
                start + static_cast<REFERENCE_TIME>(framesBefore) * kWrapperUnitsPerSecond / to.samplesPerSec;
            REFERENCE_TIME last =
                start + static_cast<REFERENCE_TIME>(framesBefore + frames) * kWrapperUnitsPerSecond / to.samplesPerSec;
            output->SetTime(&first, &last);
            nextStart_ = last;
        }
        // Only the first buffer may carry the input's discontinuity; the later ones follow
        // directly on it.
        if (offset > 0)
            output->SetDiscontinuity(FALSE);
        hr = output_->Deliver(output.Get());
        // S_FALSE, by which the downstream pin declines more data, stops the loop as a failure
        // does.
        if (hr != S_OK)
            return hr;
        offset += bytes;
        framesBefore += frames;
    }
    return S_OK;
}

HRESULT AcmWrapper::EndOfStream()
{
    // The tail is delivered if it can be; the end is passed on whatever happens to it.
    if (converter_) {
        // timed_ still holds the last sample's answer, so an untimed stream gets an untimed tail.
        if (converter_->Drain(converted_))
            DeliverConverted(nullptr, nextStart_);
        converter_->Reset();
    }
    return CTransformFilter::EndOfStream();
}

HRESULT AcmWrapper::EndFlush()
{
    {
        CriticalSectionLock lock(receiveLock_);
        if (converter_)
            converter_->Reset();
    }
    return CTransformFilter::EndFlush();
}
