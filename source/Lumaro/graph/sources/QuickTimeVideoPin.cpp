/*
 * Offers the movie's pictures in a fixed list of pixel formats and fills samples with frames that
 * the worker decodes. SetMediaType tells the worker the agreed format and keeps it in connected_,
 * from which CopyFrame takes the row layout. FillBuffer brings frames into time order by holding
 * back one that starts later than nextExpected_, the end of the frame last copied. CopyFrame moves
 * the stream time and nextExpected_ on with each frame, and SeekWorker resets the holding, all
 * under pinLock_.
 */
#include "Lumaro/graph/sources/QuickTimeVideoPin.h"

#include "Lumaro/graph/sources/QuickTimeSource.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Formats.h"
#include "platform/dshow/core/Guids.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The zero-filled format block each offered type carries.
constexpr ULONG kQuickTimeVideoFormatBytes = 1128;

struct QuickTimeVideoOffer {
    GUID subtype;
    WORD bitCount;
    DWORD compression;
};

// The index here is the position GetMediaType answers, so the order is the order of preference;
// CheckMediaType accepts the same subtypes.
constexpr QuickTimeVideoOffer kQuickTimeVideoOffers[] = {
    {MEDIASUBTYPE_UYVY, 16, MakeFourcc("UYVY")},
    {MEDIASUBTYPE_YUY2, 16, MakeFourcc("YUY2")},
    {MEDIASUBTYPE_RGB32, 32, 0},
    {MEDIASUBTYPE_RGB565, 16, 0},
    {MEDIASUBTYPE_RGB555, 16, 0},
};

const VIDEOINFOHEADER* VideoHeaderOf(const AM_MEDIA_TYPE& type)
{
    if (type.formattype != FORMAT_VideoInfo || !type.pbFormat || type.cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
}

} // namespace

QuickTimeVideoPin::QuickTimeVideoPin(QuickTimeSource& filter, QuickTimeWorker& worker, REFERENCE_TIME duration)
        : QuickTimePin(filter, worker, L"OutputVideo", duration),
          frameDuration_(worker.Info().frameDuration)
{}

HRESULT QuickTimeVideoPin::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position >= static_cast<int>(std::size(kQuickTimeVideoOffers)))
        return VFW_S_NO_MORE_ITEMS;
    const QuickTimeVideoOffer& offer = kQuickTimeVideoOffers[position];
    const QuickTimeMovieInfo& info = worker_.Info();
    CMediaType made(MEDIATYPE_Video);
    made.SetSubtype(offer.subtype);
    made.SetFormatType(FORMAT_VideoInfo);
    made.SetTemporalCompression(FALSE);
    BYTE* block = made.AllocFormatBuffer(kQuickTimeVideoFormatBytes);
    if (!block)
        return E_OUTOFMEMORY;
    // Fields not set below, such as the source and target rectangles, stay zero.
    std::memset(block, 0, kQuickTimeVideoFormatBytes);
    auto* header = reinterpret_cast<VIDEOINFOHEADER*>(block);
    header->AvgTimePerFrame = frameDuration_;
    BITMAPINFOHEADER& bitmap = header->bmiHeader;
    bitmap.biSize = sizeof(BITMAPINFOHEADER);
    bitmap.biWidth = info.width;
    bitmap.biHeight = info.height;
    bitmap.biPlanes = 1;
    bitmap.biBitCount = offer.bitCount;
    bitmap.biCompression = offer.compression;
    // For 640 x 480 this gives 614400 bytes at 16 bits and 1228800 at 32.
    bitmap.biSizeImage = static_cast<DWORD>(info.width) * static_cast<DWORD>(info.height) * offer.bitCount / 8;
    made.SetSampleSize(bitmap.biSizeImage);
    *type = made;
    return S_OK;
}

HRESULT QuickTimeVideoPin::CheckMediaType(const CMediaType* type)
{
    if (!type || type->majortype != MEDIATYPE_Video || !type->bFixedSizeSamples || !type->pbFormat
        || type->cbFormat == 0)
        return E_INVALIDARG;
    for (const QuickTimeVideoOffer& offer : kQuickTimeVideoOffers) {
        if (offer.subtype == type->subtype)
            return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT QuickTimeVideoPin::SetMediaType(const CMediaType* type)
{
    const VIDEOINFOHEADER* header = VideoHeaderOf(*type);
    if (!header)
        return E_INVALIDARG;
    // The height can be negative for top-down rows, so the worker gets its magnitude. It is asked
    // before connected_ changes, so a format it refuses leaves the old one in place.
    if (!worker_.SetVideoFormat(type->subtype, header->bmiHeader.biWidth, std::abs(header->bmiHeader.biHeight)))
        return E_INVALIDARG;
    connected_ = *type;
    return CSourceStream::SetMediaType(type);
}

HRESULT QuickTimeVideoPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    const VIDEOINFOHEADER* header = VideoHeaderOf(connected_);
    if (!header)
        return E_FAIL;
    return RequestFixedBuffers(allocator, request, 2, static_cast<LONG>(header->bmiHeader.biSizeImage));
}

HRESULT QuickTimeVideoPin::Notify(IBaseFilter*, Quality quality)
{
    worker_.ReportLateness(quality.Late);
    return S_OK;
}

HRESULT QuickTimeVideoPin::SeekWorker(REFERENCE_TIME start)
{
    CriticalSectionLock lock(pinLock_);
    // A held frame comes from before the seek and must not go out after it. The seek time is
    // stored before the call, as the call itself carries only the command.
    holding_ = false;
    nextExpected_ = start;
    worker_.videoSeekTime = start;
    return worker_.Call(kQuickTimeSeekVideo);
}

HRESULT QuickTimeVideoPin::FillBuffer(IMediaSample* sample)
{
    CriticalSectionLock lock(pinLock_);
    // Ends the stream when at most 10 units (1 microsecond) remain: with a stop of 10000000, a
    // position of 9999990 is already the end.
    if (position_ + 10 >= stop_)
        return S_FALSE;
    AM_MEDIA_TYPE* changed = nullptr;
    // A renderer can attach a new type to the buffer; it takes effect before the copy, because
    // CopyFrame works out its rows from connected_.
    if (sample->GetMediaType(&changed) == S_OK && changed) {
        connected_ = *changed;
        DeleteMediaType(changed);
    }
    HRESULT hr = S_OK;
    // The held frame is due now, so it goes out without a call to the worker.
    if (holding_ && nextExpected_ >= held_.start) {
        sample->SetSyncPoint(FALSE);
        hr = CopyFrame(held_, sample);
        holding_ = false;
    } else {
        // Makes at most two worker calls, since each path with a frame held leaves the loop. Say
        // nextExpected_ is 333667 and a frame starts at 667333: it is held. If the next starts at
        // 1001000, the held one goes out and the new one takes its place; had it started at
        // 500000, it would have gone out first and the other stayed held.
        for (;;) {
            hr = worker_.Call(kQuickTimeDecodeVideo);
            if (hr == S_FALSE && holding_) {
                // The last frame goes out before the end.
                sample->SetSyncPoint(FALSE);
                hr = CopyFrame(held_, sample);
                holding_ = false;
                break;
            }
            // A held frame stays held here, so a retry after missing network data still finds it.
            if (hr != S_OK)
                return hr;
            const QuickTimeVideoFrame& frame = worker_.Frame();
            sample->SetSyncPoint(frame.sync);
            if (frame.start <= nextExpected_ || (holding_ && frame.start < held_.start)) {
                hr = CopyFrame(frame, sample);
                break;
            }
            if (holding_) {
                sample->SetSyncPoint(FALSE);
                hr = CopyFrame(held_, sample);
                // Replaced only after the copy, which still needs the old frame's pixels and
                // times.
                held_ = frame;
                break;
            }
            held_ = frame;
            holding_ = true;
        }
    }
    if (FAILED(hr))
        return hr;
    sample->SetActualDataLength(sample->GetSize());
    // CopyFrame has set streamTime_ from the frame's own start. At rate 2, a stream time of
    // 20000000 is stamped 10000000, and a frame duration of 400000 lasts 200000.
    REFERENCE_TIME start = static_cast<REFERENCE_TIME>(static_cast<double>(streamTime_) / rate_);
    REFERENCE_TIME stop = start + static_cast<REFERENCE_TIME>(static_cast<double>(frameDuration_) / rate_);
    sample->SetTime(&start, &stop);
    // Moves on by one frame as an estimate for the next stop check; the next copied frame sets the
    // time anew.
    streamTime_ += frameDuration_;
    position_ = streamTime_ + start_;
    if (TakeDiscontinuity())
        sample->SetDiscontinuity(TRUE);
    return S_OK;
}

HRESULT QuickTimeVideoPin::CopyFrame(const QuickTimeVideoFrame& frame, IMediaSample* sample)
{
    const VIDEOINFOHEADER* header = VideoHeaderOf(connected_);
    if (!header)
        return E_UNEXPECTED;
    const BITMAPINFOHEADER& bitmap = header->bmiHeader;
    // The renderer may have widened the rows; bottom-up for uncompressed RGB.
    const long stride = static_cast<long>(bitmap.biBitCount / 8) * bitmap.biWidth;
    const bool bottomUp = bitmap.biCompression == 0 && bitmap.biHeight > 0;
    BYTE* buffer = nullptr;
    if (FAILED(sample->GetPointer(&buffer)) || !buffer)
        return E_UNEXPECTED;
    // Rows may be wider than the frame but not narrower: at 16 bits, a 640-pixel frame has 1280
    // bytes in a 704-pixel row of 1408, and the remaining 128 are left as they were.
    if (frame.rowBytes > stride || frame.height > std::abs(bitmap.biHeight)
        || static_cast<long long>(stride) * frame.height > sample->GetSize())
        return VFW_E_BUFFER_OVERFLOW;
    for (int row = 0; row < frame.height; ++row) {
        // In a bottom-up picture of 480 rows, row 0 is written to row 479.
        const int target = bottomUp ? frame.height - 1 - row : row;
        std::memcpy(buffer + static_cast<std::ptrdiff_t>(target) * stride,
                    frame.pixels.data() + static_cast<std::ptrdiff_t>(row) * frame.rowBytes,
                    static_cast<std::size_t>(frame.rowBytes));
    }
    // Reached only after a full copy, so a refused frame leaves the times unchanged. streamTime_
    // counts from the start of the segment, while nextExpected_ is in movie time.
    streamTime_ = frame.start - start_;
    nextExpected_ = frame.end;
    return S_OK;
}
