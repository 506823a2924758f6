/*
 * Turns RGB32 pictures into encoded frames, one input sample at a time. SetMediaType derives the
 * picture size and the output type from the input type, and the type and buffer requests are
 * answered from that. While streaming, Receive runs Encode, takes an output sample, has Transform
 * copy the encoder's frame into it and delivers it. The repeat flag makes Encode leave the encoder
 * alone, so the frame it still holds goes out again.
 */
#include "Lumaro/graph/xcard/PictureEncoder.h"

#include "Lumaro/graph/filters/FilterCreation.h"
#include "Lumaro/graph/xcard/XcardVideoTypes.h"
#include "platform/com/TaskString.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Formats.h"
#include "platform/dshow/core/GraphInterfaces.h"
#include "platform/dshow/core/Guids.h"

#include <algorithm>
#include <cstdlib>

namespace {
constexpr int kRgb32Layout = 5;
} // namespace

PictureEncoderOutputPin::PictureEncoderOutputPin(CTransformFilter& filter, CriticalSection& lock, ComPtr<IPin> audioPin)
        : CTransformOutputPin(filter, lock, L"XForm Out"),
          audioPin_(std::move(audioPin))
{}

HRESULT PictureEncoderOutputPin::QueryInterface(REFIID riid, void** object)
{
    // The interface handed out belongs to the audio pin, so asking it for other interfaces leads
    // to that pin and not back to this one.
    if (riid == IMediaSeeking::Iid || riid == IMediaPosition::Iid) {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        return audioPin_ ? audioPin_->QueryInterface(riid, object) : E_NOINTERFACE;
    }
    return CTransformOutputPin::QueryInterface(riid, object);
}

HRESULT PictureEncoderOutputPin::QueryId(LPWSTR* id)
{
    if (!id)
        return E_POINTER;
    *id = CopyTaskText(L"Out");
    return *id ? S_OK : E_OUTOFMEMORY;
}

PictureEncoder::PictureEncoder(std::uint32_t numerator, std::uint32_t denominator, bool interlace,
                               ComPtr<IPin> audioPin)
        : WithInterfaces(Clsid)
{
    output_ = std::make_unique<PictureEncoderOutputPin>(*this, filterLock_, std::move(audioPin));
    format_.layout = kRgb32Layout;
    // A rate of 25 over 1 gives a time resolution of 25 and an increment of 1.
    format_.timeResolution = numerator;
    format_.timeIncrement = denominator;
    format_.interlaceRequest = interlace;
}

// The flag stays as set until the next call, so the source sets it anew before each sample it
// delivers.
HRESULT PictureEncoder::SetRepeat(BOOL repeat)
{
    repeat_ = repeat != FALSE;
    return S_OK;
}

HRESULT PictureEncoder::CheckInputType(const CMediaType* type)
{
    const VIDEOINFOHEADER* info = type && type->formattype == FORMAT_VideoInfo ? VideoInfoOf(*type) : nullptr;
    if (!info)
        return E_INVALIDARG;
    if (type->majortype != MEDIATYPE_Video || type->subtype != MEDIASUBTYPE_RGB32 || info->bmiHeader.biBitCount != 32
        || !xcard_video::FitsEncoder(info->bmiHeader))
        return E_FAIL;
    return S_OK;
}

HRESULT PictureEncoder::CheckTransform(const CMediaType* input, const CMediaType* output)
{
    // The input is checked first, so its error is the one returned when both types are wrong.
    const HRESULT hr = CheckInputType(input);
    if (hr != S_OK)
        return hr;
    return output ? xcard_video::CheckRmp4Output(*output) : E_POINTER;
}

HRESULT PictureEncoder::SetMediaType(PIN_DIRECTION direction, const CMediaType* type)
{
    // The output type follows from the input type, so setting it on the output pin changes nothing
    // here.
    if (direction != PINDIR_INPUT || !type)
        return S_OK;
    const VIDEOINFOHEADER* info = VideoInfoOf(*type);
    if (!info)
        return E_INVALIDARG;
    CriticalSectionLock lock(filterLock_);
    // A negative height marks rows stored from the top down, so -576 still means 576 rows. The
    // signed values go on to the output type.
    format_.width = std::abs(info->bmiHeader.biWidth);
    format_.height = std::abs(info->bmiHeader.biHeight);
    return xcard_video::MakeRmp4Type(*type, info->bmiHeader.biWidth, info->bmiHeader.biHeight, format_.timeResolution,
                                     format_.timeIncrement, &outputType_)
        ? S_OK
        : E_OUTOFMEMORY;
}

HRESULT PictureEncoder::GetMediaType(int position, CMediaType* type)
{
    if (!input_->IsConnected())
        return E_UNEXPECTED;
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (!type)
        return E_POINTER;
    // SetMediaType rewrites the type under the same lock, so a copy taken here is a whole one.
    CriticalSectionLock lock(filterLock_);
    *type = outputType_;
    return S_OK;
}

HRESULT PictureEncoder::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // The sample size used below is known only after an input type has been set.
    if (!input_->IsConnected())
        return E_UNEXPECTED;
    return xcard_video::SetOutputBuffer(allocator, request, static_cast<LONG>(outputType_.lSampleSize));
}

HRESULT PictureEncoder::Encode(IMediaSample* sample)
{
    // A repeat before any encoded frame encodes anyway.
    if (repeat_ && encoder_.HasFrame())
        return S_OK;
    BYTE* picture = nullptr;
    HRESULT hr = sample->GetPointer(&picture);
    if (FAILED(hr))
        return hr;
    // The encoder gets a bare pointer without a length, so a short sample must be turned away
    // here. A negative length is raised to 0 first; converted to an unsigned size it would be huge
    // and pass the test.
    const std::size_t needed = EncoderPlanes::PictureBytes(EncoderInputLayout::Rgb32, format_.width, format_.height);
    if (static_cast<std::size_t>(std::max(sample->GetActualDataLength(), LONG{0})) < needed)
        return E_FAIL;
    return encoder_.Encode(picture, format_, false);
}

// The input sample is not used: Encode must have run before, as Receive sees to.
HRESULT PictureEncoder::Transform(IMediaSample*, IMediaSample* output)
{
    return xcard_video::CopyEncodedFrame(encoder_, output);
}

HRESULT PictureEncoder::Receive(IMediaSample* sample)
{
    // Encoding comes first, so a failure there takes no output sample.
    HRESULT hr = Encode(sample);
    if (FAILED(hr))
        return hr;
    ComPtr<IMediaSample> output;
    hr = InitializeOutputSample(sample, output.GetAddressOf());
    if (FAILED(hr))
        return hr;
    hr = Transform(sample, output.Get());
    // S_FALSE means that there is no frame to send. The sample is dropped and S_OK returned, so
    // the source goes on, and the graph hears of it once in the filter's life.
    if (hr == S_FALSE) {
        if (!qualityReported_) {
            qualityReported_ = true;
            NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
        }
        return S_OK;
    }
    if (FAILED(hr))
        return hr;
    return output_->Deliver(output.Get());
}

ComPtr<PictureEncoder> CreatePictureEncoder(IUnknown* outer, HRESULT* hr, std::uint32_t numerator,
                                            std::uint32_t denominator, bool interlace, IPin* audioPin)
{
    return CreateOwnFilter<PictureEncoder>(outer, hr, numerator, denominator, interlace, ComPtr<IPin>(audioPin));
}
