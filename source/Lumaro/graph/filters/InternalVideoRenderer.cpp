/*
 * Picks one frame out of a running stream and returns it as a JPEG. Arm sets a countdown,
 * DoRenderSample lowers it on the delivering thread, and at zero TakePicture converts the sample
 * and the frameReady_ event is set. SaveJpeg waits for that event through WaitForFrame, which also
 * pauses the graph, then scales and encodes the picture. lock_ guards what the two sides share.
 * The event resets itself after one successful wait, so a grab needs a fresh Arm, and a caller
 * that wants the JPEG calls SaveJpeg without WaitForFrame first.
 */
#include "Lumaro/graph/filters/InternalVideoRenderer.h"

#include "Lumaro/graph/filters/FilterCreation.h"
#include "Lumaro/graph/filters/FrameConversion.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/ImageEncoder.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Wait.h"

#include <cstring>
#include <cwchar>

namespace {
constexpr DWORD kFrameWaitSlice = 100;
constexpr DWORD kIdleSampleSleep = 200;

bool IsGrabbedVideoFormat(const GUID& format)
{
    return format == FORMAT_VideoInfo || format == FORMAT_VideoInfo2 || format == FORMAT_MPEGVideo
        || format == FORMAT_MPEG2Video;
}

InternalVideoRenderer::PixelCode PixelCodeOf(const GUID& subtype)
{
    if (subtype == MEDIASUBTYPE_YV12)
        return InternalVideoRenderer::Yv12;
    if (subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_YUYV)
        return InternalVideoRenderer::Yuy2;
    if (subtype == MEDIASUBTYPE_UYVY)
        return InternalVideoRenderer::Uyvy;
    if (subtype == MEDIASUBTYPE_YVYU)
        return InternalVideoRenderer::Yvyu;
    if (subtype == MEDIASUBTYPE_IYUV)
        return InternalVideoRenderer::Iyuv;
    if (subtype == MEDIASUBTYPE_RGB32)
        return InternalVideoRenderer::Rgb32;
    if (subtype == MEDIASUBTYPE_RGB24)
        return InternalVideoRenderer::Rgb24;
    return InternalVideoRenderer::Unknown;
}

// The class of the encoder of the MIME type; false when there is none.
bool EncoderOfMimeType(const wchar_t* mimeType, CLSID* clsid)
{
    for (const ImageCodecInfo& codec : GetImageEncoders()) {
        if (std::wcscmp(codec.MimeType, mimeType) == 0) {
            *clsid = codec.Clsid;
            return true;
        }
    }
    return false;
}
}

InternalVideoRenderer::InternalVideoRenderer()
        : WithInterfaces(Clsid),
          frameReady_(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{}

HRESULT InternalVideoRenderer::CheckMediaType(const CMediaType* type)
{
    if (type->majortype != MEDIATYPE_Video || !IsGrabbedVideoFormat(type->formattype))
        return E_FAIL;
    const BITMAPINFOHEADER* header = BitmapHeaderOf(*type);
    if (!header)
        return E_FAIL;
    if (type->subtype == MEDIASUBTYPE_YV12 && header->biBitCount == 12)
        return S_OK;
    if (type->subtype == MEDIASUBTYPE_RGB32 && header->biBitCount == 32)
        return S_OK;
    return E_FAIL;
}

HRESULT InternalVideoRenderer::SetMediaType(const CMediaType* type)
{
    CriticalSectionLock lock(lock_);
    pixelCode_ = PixelCodeOf(type->subtype);
    // Kept from the connection, so SaveJpeg can correct non-square pixels without the media type.
    aspect_ = GeometryOf(*type).aspect;
    return CBaseRenderer::SetMediaType(type);
}

HRESULT InternalVideoRenderer::Arm(LONG frames, BOOL capture, BOOL rejectBlank)
{
    CriticalSectionLock lock(lock_);
    // A signal left from an earlier grab would otherwise end the next wait at once.
    ResetEvent(frameReady_.Get());
    // With frames = 3 two samples pass and the third is taken; a value below 1 leaves the renderer
    // idle.
    countdown_ = reload_ = frames;
    capture_ = capture != FALSE;
    rejectBlank_ = rejectBlank != FALSE;
    return S_OK;
}

HRESULT InternalVideoRenderer::WaitForFrame(DWORD milliseconds)
{
    HRESULT hr = E_FAIL;
    DWORD left = milliseconds;
    for (;;) {
        // A timeout of 250 is waited as 100, 100 and 50, so left reaches 0 exactly and can't wrap;
        // the slices also let ended_ be noticed.
        const DWORD slice = std::min(left, kFrameWaitSlice);
        if (WaitForSingleObject(frameReady_.Get(), slice) == WAIT_OBJECT_0) {
            hr = S_OK;
            break;
        }
        left -= slice;
        if (left == 0 || ended_)
            break;
    }
    // The graph is paused after a failed wait as well, and without lock_ held, since the
    // delivering thread may hold it in DoRenderSample.
    PauseGraph();
    return hr;
}

void InternalVideoRenderer::PauseGraph()
{
    IFilterGraph* graph = Graph();
    if (!graph)
        return;
    ComPtr<IMediaControl> control;
    if (SUCCEEDED(graph->QueryInterface(IMediaControl::Iid, reinterpret_cast<void**>(control.GetAddressOf()))))
        control->Pause();
}

HRESULT InternalVideoRenderer::DoRenderSample(IMediaSample* sample)
{
    CriticalSectionLock lock(lock_);
    if (countdown_ < 1) {
        // The lock is held during this sleep, so an Arm that arrives meanwhile takes effect
        // afterwards.
        Sleep(kIdleSampleSleep);
        return S_OK;
    }
    if (--countdown_ != 0)
        return S_OK;
    if (capture_)
        TakePicture(sample);
    // Tested again because TakePicture refills the countdown after a blank frame: armed with 5, a
    // blank fifth frame makes the tenth the next candidate, and nothing is signalled yet.
    if (countdown_ == 0)
        SetEvent(frameReady_.Get());
    return S_OK;
}

void InternalVideoRenderer::TakePicture(IMediaSample* sample)
{
    // Dropping the old picture first means that an early return leaves none; the event is still
    // set then, and SaveJpeg answers S_FALSE.
    picture_.reset();
    const FrameGeometry geometry = GeometryOf(Input().CurrentMediaType());
    if (geometry.width <= 0 || geometry.height == 0 || (pixelCode_ != Yv12 && pixelCode_ != Rgb32))
        return;
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data)
        return;
    const std::span<const BYTE> frame(data, static_cast<size_t>(std::max<LONG>(sample->GetActualDataLength(), 0)));
    const size_t width = static_cast<size_t>(geometry.width);
    const size_t rows = static_cast<size_t>(std::abs(geometry.height));
    const size_t rowBytes = width * 4;
    // The two formats read the sign of the height in opposite ways: with a positive height YV12
    // rows are stored top-down, RGB rows bottom-up.
    if (pixelCode_ == Yv12) {
        if (!ConvertYv12(frame, geometry.width, geometry.height, &conversion_))
            return;
    } else {
        if (frame.size() < rowBytes * rows)
            return;
        if (conversion_.size() < rowBytes * rows)
            conversion_.resize(rowBytes * rows);
        // A positive height is stored bottom-up: copied from its last row upward.
        for (size_t row = 0; row < rows; ++row) {
            const size_t sourceRow = geometry.height > 0 ? rows - 1 - row : row;
            std::memcpy(conversion_.data() + row * rowBytes, frame.data() + sourceRow * rowBytes, rowBytes);
        }
    }
    // conversion_ may be larger after an earlier, bigger frame, so the blank test is limited to
    // this picture's bytes.
    const std::span<const BYTE> pixels(conversion_.data(), rowBytes * rows);
    if (rejectBlank_ && IsBlankFrame(pixels)) {
        countdown_ = reload_;
        return;
    }
    Bitmap::FromScan0(static_cast<int>(width), static_cast<int>(rows), static_cast<int>(rowBytes), PixelFormat32bppRGB,
                      conversion_.data(), &picture_);
}

HRESULT InternalVideoRenderer::SaveJpeg(DWORD, DWORD milliseconds, IStream** stream, LONGLONG* size, LONG* width,
                                        LONG* height)
{
    if (!stream || !size || !width || !height)
        return E_POINTER;
    // Must come before the lock is taken, because DoRenderSample needs it to produce the frame.
    HRESULT hr = WaitForFrame(milliseconds);
    if (FAILED(hr))
        return hr;
    CriticalSectionLock lock(lock_);
    if (!capture_)
        return E_UNEXPECTED;
    if (!picture_)
        return S_FALSE;
    std::unique_ptr<Bitmap> scaled;
    const Bitmap* saved = picture_.get();
    // An aspect of 0, or one that the picture already has, gives back the same size, and the
    // picture is then saved unscaled.
    const PictureSize target = SizeForAspect(picture_->GetWidth(), picture_->GetHeight(), aspect_);
    if (target.width != picture_->GetWidth() || target.height != picture_->GetHeight()) {
        if (FAILED(Bitmap::Create(target.width, target.height, PixelFormat32bppARGB, &scaled)))
            return E_FAIL;
        Graphics graphics(scaled.get());
        graphics.SetInterpolationMode(InterpolationModeBilinear);
        if (FAILED(graphics.DrawImage(*picture_, Rect{0, 0, target.width, target.height})))
            return E_FAIL;
        saved = scaled.get();
    }
    ComPtr<IStream> memory;
    hr = CreateStreamOnHGlobal(nullptr, TRUE, memory.GetAddressOf());
    if (FAILED(hr))
        return hr;
    *width = saved->GetWidth();
    *height = saved->GetHeight();
    CLSID encoder{};
    if (!EncoderOfMimeType(L"image/jpeg", &encoder) || FAILED(saved->Save(memory.Get(), encoder)))
        return E_FAIL;
    STATSTG statistics{};
    memory->Stat(&statistics, STATFLAG_NONAME);
    *size = static_cast<LONGLONG>(statistics.cbSize.QuadPart);
    // The caller must pass null or a stream it owns in *stream: the old one is released, and only
    // after the encoding succeeded.
    if (*stream)
        (*stream)->Release();
    *stream = memory.Detach();
    return S_OK;
}

HRESULT InternalVideoRenderer::EndOfStream()
{
    ended_ = true;
    return CBaseRenderer::EndOfStream();
}

HRESULT InternalVideoRenderer::BeginFlush()
{
    ended_ = false;
    return CBaseRenderer::BeginFlush();
}

HRESULT InternalVideoRenderer::Stop()
{
    // Cleared so that WaitForFrame doesn't take a later run as already ended.
    ended_ = false;
    return CBaseRenderer::Stop();
}

ComPtr<InternalVideoRenderer> CreateInternalVideoRenderer(IUnknown* outer, HRESULT* hr)
{
    return CreateOwnFilter<InternalVideoRenderer>(outer, hr);
}
