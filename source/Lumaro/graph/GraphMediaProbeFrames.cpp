// The probe's graph at work: a still grabbed through the video renderer's frame
// grabber, and the sound handed out through the audio renderer's tap.
#include "Lumaro/graph/GraphMediaProbe.h"
#include "Lumaro/graph/filters/FilterControls.h"
#include "medialib/art/SaveImageAsJpeg.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/ImageGeometry.h"

#include <algorithm>
#include <memory>

namespace {

constexpr std::int64_t kProbeSecond = 10'000'000;
constexpr std::int64_t kGrabPosition = 120 * kProbeSecond;
constexpr DWORD kFirstFrameWait = 5000;
constexpr DWORD kGrabWait = 10000;
constexpr DWORD kFallbackGrabWait = 2000;

// The grabber's picture fitted into the thumbnail size, as the file's JPEG at target,
// and the record filled from it. S_FALSE (no picture) and the grabber's failures come
// back unchanged; the graph is stopped before the picture is saved.
HRESULT SaveGrabbedStill(IFrameGrabber* grabber, IMediaControl* control, DWORD milliseconds, const wchar_t* target,
                         ThumbnailRecord* frame)
{
    ComPtr<IStream> grabbed;
    LONGLONG grabbedSize = 0;
    LONG width = 0;
    LONG height = 0;
    HRESULT hr = grabber->SaveJpeg(0, milliseconds, grabbed.GetAddressOf(), &grabbedSize, &width, &height);
    control->Stop();
    if (hr != S_OK)
        return hr;
    std::unique_ptr<Bitmap> picture;
    const LARGE_INTEGER start{};
    if (FAILED(grabbed->Seek(start, STREAM_SEEK_SET, nullptr)) || FAILED(Bitmap::FromStream(grabbed.Get(), &picture)))
        return E_FAIL;
    const ImageSize fitted = FitWithin(picture->GetWidth(), picture->GetHeight(), kThumbnailSide, kThumbnailSide);
    if (fitted.width != picture->GetWidth() || fitted.height != picture->GetHeight()) {
        std::unique_ptr<Bitmap> scaled;
        if (FAILED(Bitmap::Create(fitted.width, fitted.height, PixelFormat32bppARGB, &scaled)))
            return E_FAIL;
        Graphics graphics(scaled.get());
        graphics.SetInterpolationMode(InterpolationModeBilinear);
        if (FAILED(graphics.DrawImage(*picture, Rect{0, 0, fitted.width, fitted.height})))
            return E_FAIL;
        picture = std::move(scaled);
    }
    ULONGLONG size = 0;
    ComPtr<IStream> jpeg;
    if (!SaveBitmapAsJpeg(*picture, target, &size, jpeg.GetAddressOf()))
        return E_FAIL;
    frame->path = target;
    frame->size = static_cast<DWORD>(std::min<ULONGLONG>(size, 0xFFFFFFFFu));
    frame->width = static_cast<DWORD>(picture->GetWidth());
    frame->height = static_cast<DWORD>(picture->GetHeight());
    frame->source = std::move(jpeg);
    return S_OK;
}

} // namespace

HRESULT GraphMediaProbe::GrabFrame(const wchar_t* target, ThumbnailRecord* frame)
{
    if (!target || !frame)
        return E_POINTER;
    ComPtr<IFrameGrabber> grabber;
    IMediaControl* control = graph_.Control();
    IBaseFilter* renderer = graph_.InternalVideoRendererFilter();
    if (!renderer
        || FAILED(renderer->QueryInterface(IFrameGrabber::Iid, reinterpret_cast<void**>(grabber.GetAddressOf())))
        || !control)
        return E_FAIL;
    const std::int64_t position = duration_ < 2 * kGrabPosition ? duration_ / 2 : kGrabPosition;
    grabber->Arm(3, FALSE, FALSE);
    control->Run();
    if (SUCCEEDED(grabber->WaitForFrame(kFirstFrameWait))) {
        graph_.SetPositions(position);
        grabber->Arm(3, TRUE, TRUE);
        control->Run();
        const HRESULT hr = SaveGrabbedStill(grabber.Get(), control, kGrabWait, target, frame);
        if (hr != S_FALSE)
            return hr;
    }
    // No first frame in time, or no picture at the position: the first frame within a
    // shorter limit.
    graph_.SetPositions(0);
    grabber->Arm(1, TRUE, FALSE);
    control->Run();
    return SaveGrabbedStill(grabber.Get(), control, kFallbackGrabWait, target, frame);
}

HRESULT GraphMediaProbe::TapAudio(DWORD blockSize, AudioTapConsumer* consumer)
{
    ComPtr<IAudioTap> tap;
    IBaseFilter* renderer = graph_.AudioRenderer();
    IMediaControl* control = graph_.Control();
    if (!renderer || FAILED(renderer->QueryInterface(IAudioTap::Iid, reinterpret_cast<void**>(tap.GetAddressOf())))
        || FAILED(tap->Start(blockSize, consumer)) || !control)
        return E_FAIL;
    control->Run();
    const HRESULT hr = tap->Wait();
    control->Stop();
    return hr;
}
