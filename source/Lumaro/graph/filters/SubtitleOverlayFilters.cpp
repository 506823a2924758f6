/*
 * Supplies empty 32-bit pictures to the subtitle graph and copies what comes out into a caller's
 * bitmap. The source pin offers one RGB32 type and fills a sample with kEmptyPixel on request,
 * while its worker thread only answers commands. At the other end the input pin lets the base
 * class vet a sample, then hands its bytes to SubtitleRenderer::Copy on the delivering thread.
 * Copy takes the picture size from the pin's current media type, so it may differ from the
 * bitmap's and the rows are fitted to it.
 */
#include "Lumaro/graph/filters/SubtitleOverlayFilters.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Formats.h"
#include "platform/dshow/core/GraphInterfaces.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/installed/Rgb32Picture.h"

#include <algorithm>
#include <cstdlib>
#include <new>

BlackSourcePin::BlackSourcePin(BlackSource& filter, LONG width, LONG height)
        : CSourceStream(filter, L"Out"),
          width_(width),
          height_(height)
{}

HRESULT BlackSourcePin::CheckMediaType(const CMediaType* type)
{
    return IsRgb32SourceType(type) ? S_OK : E_INVALIDARG;
}

HRESULT BlackSourcePin::GetMediaType(int position, CMediaType* type)
{
    // One type is offered: position 0 gives it, a higher position ends the enumeration and a
    // negative one is an error.
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (!type)
        return E_POINTER;
    return MakeRgb32SourceType(width_, height_, type) ? S_OK : E_OUTOFMEMORY;
}

HRESULT BlackSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    return RequestFixedBuffers(allocator, request, 1, static_cast<LONG>(ImageSize()));
}

HRESULT BlackSourcePin::FillBuffer(IMediaSample* sample)
{
    BYTE* data = nullptr;
    HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr))
        return hr;
    // The fill below writes width_ * height_ pixels whatever the buffer holds, so a smaller one is
    // refused first; 640 x 480 needs 1,228,800 bytes.
    if (static_cast<DWORD>(sample->GetSize()) < ImageSize())
        return E_FAIL;
    std::fill_n(reinterpret_cast<std::uint32_t*>(data), static_cast<std::size_t>(width_) * height_,
                BlackSource::kEmptyPixel);
    sample->SetActualDataLength(static_cast<LONG>(ImageSize()));
    // Every picture carries the same span, 0 to the stop time, so the sample times say nothing
    // about the playback position.
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = static_cast<BlackSource&>(filter_).StopTime();
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    return S_OK;
}

HRESULT BlackSourcePin::DoBufferProcessingLoop()
{
    for (;;) {
        // GetRequest blocks until a command comes, so the thread idles here. Run and pause need a
        // reply, or the thread that sent them would stay waiting.
        const DWORD command = GetRequest();
        if (command != CMD_RUN && command != CMD_PAUSE)
            return S_OK; // Stop and exit are answered by the thread's command loop.
        Reply(S_OK);
    }
}

BlackSource::BlackSource(LONG width, LONG height, REFERENCE_TIME stop) : CSource(GUID_NULL), stop_(stop)
{
    auto pin = std::make_unique<BlackSourcePin>(*this, width, height);
    pin_ = pin.get();
    AddPin(std::move(pin));
}

SubtitleRendererPin::SubtitleRendererPin(SubtitleRenderer& filter, CriticalSection& lock)
        : CBaseInputPin(filter, lock, L"In"),
          renderer_(filter)
{}

HRESULT SubtitleRendererPin::CheckMediaType(const CMediaType* type)
{
    const VIDEOINFOHEADER* info = type && type->formattype == FORMAT_VideoInfo ? VideoInfoOf(*type) : nullptr;
    if (!info)
        return E_INVALIDARG;
    if (type->majortype != MEDIATYPE_Video || type->subtype != MEDIASUBTYPE_RGB32 || info->bmiHeader.biBitCount != 32)
        return E_FAIL;
    return S_OK;
}

HRESULT SubtitleRendererPin::Receive(IMediaSample* sample)
{
    // On anything but S_OK, S_FALSE included, the sample is not copied and the bitmap keeps its
    // last picture.
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    BYTE* data = nullptr;
    hr = sample->GetPointer(&data);
    if (FAILED(hr))
        return hr;
    return renderer_.Copy(data, sample->GetActualDataLength());
}

SubtitleRenderer::SubtitleRenderer(std::uint32_t* bitmap, LONG width, LONG height)
        : CBaseFilter(GUID_NULL, filterLock_),
          input_(std::make_unique<SubtitleRendererPin>(*this, filterLock_)),
          bitmap_(bitmap),
          width_(width),
          height_(height)
{}

HRESULT SubtitleRenderer::QueryInterface(REFIID riid, void** object)
{
    if (object && (riid == IMediaSeeking::Iid || riid == IMediaPosition::Iid)) {
        {
            // The pass-through is made on the first request; the lock keeps two threads from each
            // making one. It is not replaced afterwards, so the call below uses it unlocked.
            CriticalSectionLock lock(filterLock_);
            if (!position_) {
                try {
                    position_ = std::make_unique<CPosPassThru>(*static_cast<IBaseFilter*>(this), *input_);
                } catch (const std::bad_alloc&) {
                    *object = nullptr;
                    return E_OUTOFMEMORY;
                }
            }
        }
        return position_->QueryInterface(riid, object);
    }
    return CBaseFilter::QueryInterface(riid, object);
}

HRESULT SubtitleRenderer::Copy(const BYTE* picture, LONG length)
{
    const VIDEOINFOHEADER* info = VideoInfoOf(input_->CurrentMediaType());
    if (!info)
        return S_OK;
    const LONG sourceWidth = std::abs(info->bmiHeader.biWidth);
    const LONG sourceHeight = std::abs(info->bmiHeader.biHeight);
    // The product is taken in 64 bits so that large dimensions do not overflow. A picture shorter
    // than its format leaves the bitmap untouched and still succeeds.
    if (static_cast<std::int64_t>(length) < std::int64_t{sourceWidth} * sourceHeight * 4)
        return S_OK;
    CriticalSectionLock lock(receiveLock_);
    const auto* source = reinterpret_cast<const std::uint32_t*>(picture);
    // Rows are taken in memory order: a shorter source leaves the first rows uncovered,
    // a taller one gives its last rows.
    const LONG uncovered = std::max<LONG>(0, height_ - sourceHeight);
    // With a bitmap 480 high, a source of 360 rows gives uncovered 120, and bitmap row 120 takes
    // source row 0; a source of 600 rows gives firstSourceRow 120, so bitmap row 0 takes source
    // row 120 and row 479 takes row 599.
    const LONG firstSourceRow = std::max<LONG>(0, sourceHeight - height_);
    const LONG copied = std::min(width_, sourceWidth);
    for (LONG row = 0; row < height_; ++row) {
        std::uint32_t* target = bitmap_ + static_cast<std::size_t>(row) * width_;
        if (row < uncovered) {
            std::fill_n(target, width_, kUncoveredPixel);
            continue;
        }
        // The step between source rows is sourceWidth, not copied: a wider source loses the right
        // end of its rows.
        const std::uint32_t* from = source + static_cast<std::size_t>(firstSourceRow + row - uncovered) * sourceWidth;
        std::copy_n(from, copied, target);
        // A narrower source: the rest of the row is the empty picture.
        std::fill(target + copied, target + width_, BlackSource::kEmptyPixel);
    }
    return S_OK;
}
