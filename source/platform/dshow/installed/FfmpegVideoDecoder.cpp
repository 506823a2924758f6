/*
 * Decodes compressed video samples into uncompressed pictures and sends them downstream. Setting
 * the input type opens the codec session and records the picture size; setting the output type
 * then builds the converter from that size, so the input has to come first. While streaming,
 * Receive sends one packet to the session, DeliverFrames takes out whatever frames are ready, and
 * DeliverFrame times, converts and delivers each. Type changes, disconnection and the flush reset
 * take receiveLock_, as they replace or reset state that decoding uses.
 */
#include "platform/dshow/installed/FfmpegVideoDecoder.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/core/PlaybackRate.h"
#include "platform/dshow/installed/CodecMediaTypes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace {

// A renderer this late has lost the picture; catching up takes a new key frame.
constexpr REFERENCE_TIME kSkipLateness = 10000000;

// The pictures offered, in order: the planar ones first (YV12 is FFmpeg's own layout
// with two planes swapped), so a renderer that shows them on the GPU gets them, and
// RGB32 last for those that take nothing else.
constexpr const GUID* kOutputSubtypes[] = {&MEDIASUBTYPE_YV12, &MEDIASUBTYPE_NV12, &MEDIASUBTYPE_IYUV,
                                           &MEDIASUBTYPE_RGB32};

template <class Header>
Header* AllocHeader(CMediaType& type)
{
    return reinterpret_cast<Header*>(type.AllocFormatBuffer(sizeof(Header)));
}

} // namespace

FfmpegVideoDecoder::FfmpegVideoDecoder() : CTransformFilter(Clsid)
{}

FfmpegVideoDecoder::~FfmpegVideoDecoder() = default;

HRESULT FfmpegVideoDecoder::CheckInputType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    return type->majortype == MEDIATYPE_Video && CodecSession::Accepts(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT FfmpegVideoDecoder::CheckTransform(const CMediaType* input, const CMediaType* output)
{
    if (!input || !output)
        return E_POINTER;
    const BITMAPINFOHEADER* in = BitmapHeaderOf(*input);
    if (!in || (output->formattype != FORMAT_VideoInfo && output->formattype != FORMAT_VideoInfo2))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // biHeight is negative for top-down pictures, so only its magnitude is the size. The converter
    // made here is a trial and is thrown away; SetMediaType builds the one that is used.
    const int height = static_cast<int>(std::labs(static_cast<long>(in->biHeight)));
    return PictureConverter::Create(*output, static_cast<int>(in->biWidth), height) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT FfmpegVideoDecoder::GetMediaType(int position, CMediaType* type)
{
    if (!type)
        return E_POINTER;
    if (position < 0)
        return E_INVALIDARG;
    // The four subtypes answer positions 0 to 3. From 4 on the result is a success code, so a
    // caller must compare with S_OK rather than test for failure.
    if (position >= static_cast<int>(std::size(kOutputSubtypes)))
        return VFW_S_NO_MORE_ITEMS;
    const CMediaType& input = input_->CurrentMediaType();
    const BITMAPINFOHEADER* in = BitmapHeaderOf(input);
    if (!in)
        return E_UNEXPECTED;
    const GUID& subtype = *kOutputSubtypes[position];
    const int width = static_cast<int>(in->biWidth);
    const int height = static_cast<int>(std::labs(static_cast<long>(in->biHeight)));
    const BITMAPINFOHEADER picture = PictureConverter::PictureHeader(subtype, width, height);
    *type = CMediaType(MEDIATYPE_Video);
    type->SetSubtype(subtype);
    type->SetSampleSize(picture.biSizeImage);
    type->SetTemporalCompression(FALSE);
    // Copying the whole header carries over the aspect ratio and interlace flags. The rectangles
    // are emptied, which stands for the full picture, and the bitmap header is replaced because
    // the input's describes compressed data.
    if (const VIDEOINFOHEADER2* from = PictureHeader2Of(input)) {
        auto* header = AllocHeader<VIDEOINFOHEADER2>(*type);
        if (!header)
            return E_OUTOFMEMORY;
        *header = *from;
        header->rcSource = header->rcTarget = RECT{};
        header->bmiHeader = picture;
        type->SetFormatType(FORMAT_VideoInfo2);
        return S_OK;
    }
    auto* header = AllocHeader<VIDEOINFOHEADER>(*type);
    if (!header)
        return E_OUTOFMEMORY;
    // The frame time is found for whichever format the input has, but the bit rate is copied only
    // when the input has a VIDEOINFOHEADER.
    header->AvgTimePerFrame = FrameTimeOf(input);
    if (const VIDEOINFOHEADER* from = VideoInfoOf(input))
        header->dwBitRate = from->dwBitRate;
    header->bmiHeader = picture;
    type->SetFormatType(FORMAT_VideoInfo);
    return S_OK;
}

HRESULT FfmpegVideoDecoder::SetMediaType(PIN_DIRECTION direction, const CMediaType* type)
{
    CriticalSectionLock lock(receiveLock_);
    if (direction == PINDIR_INPUT) {
        // The converter was made for the previous input size. Without it Receive refuses samples
        // until an output type is set again.
        picture_.reset();
        HRESULT hr = CodecSession::Open(*type, &session_);
        if (FAILED(hr))
            return hr;
        const BITMAPINFOHEADER* header = BitmapHeaderOf(*type);
        width_ = static_cast<int>(header->biWidth);
        height_ = static_cast<int>(std::labs(static_cast<long>(header->biHeight)));
        frameTime_ = FrameTimeOf(*type);
        // One frame is allocated and reused for all pictures, also across reconnections.
        if (!frame_)
            frame_.reset(Ffmpeg().av_frame_alloc());
        return frame_ ? S_OK : E_OUTOFMEMORY;
    }
    // Uses the size stored by the input branch. If the type is refused, picture_ ends up null and
    // Receive returns E_UNEXPECTED.
    picture_ = PictureConverter::Create(*type, width_, height_);
    return picture_ ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT FfmpegVideoDecoder::BreakConnect(PIN_DIRECTION direction)
{
    CriticalSectionLock lock(receiveLock_);
    // Losing either connection invalidates the converter, but the codec session depends on the
    // input alone and survives an output reconnection.
    picture_.reset();
    if (direction == PINDIR_INPUT)
        session_.reset();
    return S_OK;
}

HRESULT FfmpegVideoDecoder::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    if (!allocator || !request)
        return E_POINTER;
    if (!picture_)
        return E_UNEXPECTED;
    const LONG bytes = picture_->ImageBytes();
    // The request is only ever raised, so larger wishes from downstream stand: 1 buffer becomes 3,
    // while 5 stay 5.
    request->cbBuffer = std::max(request->cbBuffer, bytes);
    request->cBuffers = std::max<LONG>(request->cBuffers, 3);
    request->cbAlign = std::max<LONG>(request->cbAlign, 16);
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // SetProperties may succeed and still grant less than was asked for; a buffer smaller than one
    // picture is unusable.
    return actual.cbBuffer < bytes ? E_FAIL : S_OK;
}

HRESULT FfmpegVideoDecoder::AlterQuality(Quality quality)
{
    // Late is in units of 100 ns: 12000000 (1.2 s) starts the skipping, 8000000 does not. Only the
    // flag is set here; Receive acts on it when the next sample comes.
    if (quality.Late > kSkipLateness)
        skipToKeyFrame_ = true;
    return S_OK;
}

HRESULT FfmpegVideoDecoder::Receive(IMediaSample* sample)
{
    if (!session_ || !picture_)
        return E_UNEXPECTED;
    if (skipToKeyFrame_) {
        if (sample->IsSyncPoint() != S_OK)
            return S_OK;
        // Pictures held for reordering are as late as the ones dropped.
        ResetDecoder();
        skipToKeyFrame_ = false;
    }
    BYTE* bytes = nullptr;
    HRESULT hr = sample->GetPointer(&bytes);
    if (FAILED(hr))
        return hr;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    const HRESULT timed = sample->GetTime(&start, &stop);
    // SUCCEEDED rather than S_OK, because GetTime also returns a success code for a sample that
    // has a start but no stop time, and only the start is needed.
    hr = session_->Send(bytes, sample->GetActualDataLength(), SUCCEEDED(timed) ? start : kNoPacketTime);
    if (FAILED(hr))
        return hr;
    return DeliverFrames();
}

HRESULT FfmpegVideoDecoder::DeliverFrames()
{
    // One packet may yield no frame or several, so the loop runs until the session has none ready.
    // That outcome is a success code other than S_OK and is turned into S_OK.
    for (;;) {
        HRESULT hr = session_->Receive(frame_.get());
        if (hr != S_OK)
            return SUCCEEDED(hr) ? S_OK : hr;
        hr = DeliverFrame(*frame_);
        // Released before the result is looked at, so a failed delivery does not leave the frame
        // holding its buffers. A delivery result other than S_OK, S_FALSE included, ends the loop
        // and goes back to the caller.
        Ffmpeg().av_frame_unref(frame_.get());
        if (hr != S_OK)
            return hr;
    }
}

HRESULT FfmpegVideoDecoder::AdoptSampleType(IMediaSample* sample)
{
    AM_MEDIA_TYPE* attached = nullptr;
    if (sample->GetMediaType(&attached) != S_OK || !attached)
        return S_OK;
    // GetMediaType hands over an allocated type that the caller must free, hence the copy and the
    // deletion before any return.
    const CMediaType adopted(*attached);
    DeleteMediaType(attached);
    // The trial conversion comes first, so a type that does not fit the picture size is refused
    // with the output pin still on its old type.
    return PictureConverter::Create(adopted, width_, height_) ? output_->SetMediaType(&adopted)
                                                              : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT FfmpegVideoDecoder::DeliverFrame(const AVFrame& frame)
{
    // A frame without a time, or one whose time falls inside the picture before (a
    // container that times some packets by their decoding order), follows on from it.
    const std::int64_t frameStart = CodecSession::StartOf(frame);
    REFERENCE_TIME start = frameStart != kNoPacketTime ? frameStart : 0;
    // If the last picture ended at 800000 and this frame says 700000, it starts at 800000, so
    // start times do not run backwards.
    if (haveNextStart_ && (frameStart == kNoPacketTime || start < nextStart_))
        start = nextStart_;
    // At another rate the picture lasts its time divided by the rate, as its start was.
    const double rate = std::abs(input_->CurrentRate());
    // repeat_pict adds half a frame time per unit: with a frame time of 400000 and a repeat of 1
    // the picture lasts 600000, or 300000 at rate 2. The clamp limits it to three frame times, and
    // a rate of 0 counts as 1.0.
    REFERENCE_TIME stop =
        start + TimeAtRate(frameTime_ * (2 + std::clamp(frame.repeat_pict, 0, 4)) / 2, rate > 0 ? rate : 1.0);
    // Recorded before the early return below, so that pictures which are not shown still move the
    // time on for untimed frames after them.
    nextStart_ = stop;
    haveNextStart_ = true;
    // Pictures before the segment's start (from the key frame a seek went back to) were
    // needed to decode the ones after it, but are not shown.
    if (stop <= 0)
        return S_OK;
    ComPtr<IMediaSample> output;
    HRESULT hr = output_->GetDeliveryBuffer(output.GetAddressOf(), nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    // Must precede the conversion, since a newly attached type changes the layout in which the
    // picture has to be written.
    hr = AdoptSampleType(output.Get());
    if (FAILED(hr))
        return hr;
    BYTE* target = nullptr;
    hr = output->GetPointer(&target);
    if (FAILED(hr))
        return hr;
    // A frame FFmpeg could not describe is dropped like a damaged packet.
    if (!picture_->Convert(frame, target, output->GetSize()))
        return S_OK;
    output->SetActualDataLength(picture_->ImageBytes());
    output->SetTime(&start, &stop);
    output->SetSyncPoint(TRUE);
    // The flag is cleared only once a picture gets this far, so a frame dropped above leaves the
    // mark for the next one.
    output->SetDiscontinuity(discontinuity_);
    output->SetPreroll(FALSE);
    discontinuity_ = false;
    return output_->Deliver(output.Get());
}

HRESULT FfmpegVideoDecoder::EndOfStream()
{
    // Draining brings out the pictures held back for reordering. While input is being skipped
    // those are too late to show, so only the end of stream is passed on.
    if (session_ && picture_ && !skipToKeyFrame_) {
        HRESULT hr = session_->Drain();
        if (SUCCEEDED(hr))
            hr = DeliverFrames();
        // A drained FFmpeg decoder takes no more packets until it is flushed, so the reset is done
        // even when draining or delivery failed.
        ResetDecoder();
        if (FAILED(hr))
            return hr;
    }
    return CTransformFilter::EndOfStream();
}

HRESULT FfmpegVideoDecoder::EndFlush()
{
    {
        // Held pictures belong to the data before the flush and must not appear after it. The
        // inner scope releases the lock before the base class goes on with the flush.
        CriticalSectionLock lock(receiveLock_);
        ResetDecoder();
        skipToKeyFrame_ = false;
    }
    return CTransformFilter::EndFlush();
}

void FfmpegVideoDecoder::ResetDecoder()
{
    if (session_)
        session_->Reset();
    // Otherwise, after a seek back, the end time of the last old picture would push the new,
    // earlier times forward.
    haveNextStart_ = false;
    discontinuity_ = true;
}
