// Decoding one picture on the loader thread: the file or the download, the size it is
// fitted to on the output, and the bitmap rendered at its pattern's final zoom and turned
// by its rotation.
#include "Lumaro/player/slideshow/Slideshow.h"
#include "Lumaro/player/slideshow/SlideshowDrawing.h"

#include "common/RemotePicture.h"
#include "common/TraceLog.h"
#include "common/UrlScheme.h"
#include "common/http/HttpClient.h"
#include "common/http/HttpWaitLimits.h"
#include "medialib/store/paths/StoragePath.h"

#include "platform/gfx/Graphics.h"
#include "upnp/transport/RemoteAddressDecision.h"

#include <algorithm>

namespace {

// The download's progress goes to the slideshow; a cancelled request stops it.
class PictureDownload final : public CancelCheck, public ProgressCallback {
public:
    PictureDownload(const PictureRequest& request, std::mutex& lock, std::atomic<LONG>& progress)
            : request_(request),
              lock_(lock),
              progress_(progress)
    {}
    BOOL ShouldStop() override
    {
        std::lock_guard guard(lock_);
        return request_.cancelled ? TRUE : FALSE;
    }
    void OnProgress(LONG percent) override { progress_ = percent; }

private:
    const PictureRequest& request_;
    std::mutex& lock_;
    std::atomic<LONG>& progress_;
};

// A "file:" URL becomes its path; other resources are paths already.
std::wstring LocalPathOf(const std::wstring& url)
{
    std::wstring path;
    return LocalPathOfText(url, &path) ? path : url;
}

// A width x height bitmap of the decoded picture turned clockwise by quarter turns: the
// picture is drawn over black at the unturned size (width and height exchanged for a
// sideways turn), then turned.
HRESULT RenderTurned(const Bitmap& decoded, int width, int height, int quarterTurns, std::unique_ptr<Bitmap>* rendered)
{
    const bool sideways = quarterTurns % 2 != 0;
    const int drawnWidth = sideways ? height : width;
    const int drawnHeight = sideways ? width : height;
    HRESULT hr = Bitmap::Create(drawnWidth, drawnHeight, PixelFormat32bppARGB, rendered);
    if (FAILED(hr))
        return hr;
    {
        std::unique_ptr<Graphics> graphics;
        hr = Graphics::FromImage(rendered->get(), &graphics);
        if (SUCCEEDED(hr))
            hr = graphics->Clear(0xFF000000u);
        if (SUCCEEDED(hr))
            hr = graphics->DrawImage(decoded, Rect{0, 0, drawnWidth, drawnHeight});
    }
    if (SUCCEEDED(hr))
        hr = (*rendered)->RotateFlip(static_cast<RotateFlipType>(quarterTurns));
    if (FAILED(hr))
        rendered->reset();
    return hr;
}

} // namespace

void Slideshow::LoadPicture(const PictureRequest& request, std::mutex& lock)
{
    SlideshowPicture* picture = request.picture.Get();
    loadProgress_ = -1;
    GetTraceLog().Info2(L"Slideshow picture", request.url.c_str());
    auto fail = [&] {
        std::lock_guard guard(lock);
        picture->bitmap.reset();
        picture->hasBitmap = false;
        picture->loaded = true;
    };

    std::unique_ptr<Bitmap> decoded;
    HRESULT hr = S_OK;
    if (request.remote && !IsRemoteAddressUsable(request.url, L"Slideshow")) {
        hr = E_ACCESSDENIED;
    } else if (HasHttpScheme(request.url)) {
        PictureDownload download(request, lock, loadProgress_);
        ComPtr<IStream> stream;
        hr = HttpGetStream(request.url.c_str(), false, nullptr, 0, nullptr, nullptr, &download, &download,
                           stream.GetAddressOf(), nullptr, nullptr, nullptr, kInteractiveWaitLimits);
        loadProgress_ = 100;
        if (SUCCEEDED(hr))
            hr = CheckRemotePicture(stream.Get(), request.url.c_str());
        if (SUCCEEDED(hr))
            hr = Bitmap::FromStream(stream.Get(), &decoded);
    } else {
        hr = Bitmap::FromFile(LocalPathOf(request.url), &decoded);
    }
    if (FAILED(hr) || !decoded || decoded->GetWidth() <= 0 || decoded->GetHeight() <= 0) {
        GetTraceLog().Error1(FAILED(hr) ? hr : E_FAIL, L"Slideshow picture not decoded", request.url.c_str());
        fail();
        return;
    }
    const int width = decoded->GetWidth();
    const int height = decoded->GetHeight();
    int rotation = 0;
    PictureRect fitted;
    // Both paths render the bitmap at the zoom its pattern ends at: the painted one draws
    // it at that size, the textured one keeps the detail for the zoomed quad.
    const float zoom = FinalZoom(picture->pattern);
    if (DirectDrawing()) {
        fitted.width = std::min<int>(width, std::max<LONG>(1, maxTextureWidth_));
        fitted.height = std::min<int>(height, std::max<LONG>(1, maxTextureHeight_));
    } else {
        float left = 0, right = 0, top = 0, bottom = 0;
        if (sink_ != nullptr)
            sink_->GetOverscan(&left, &right, &top, &bottom);
        const OutputArea area = AreaInsideMargins(outputWidth_, outputHeight_, left, right, top, bottom);
        rotation = static_cast<int>(picture->rotation.load()) % 360;
        if (rotation < 0)
            rotation += 360;
        const bool sideways = rotation == 90 || rotation == 270;
        const PictureBox box = FitPicture(area, static_cast<float>(sideways ? height : width),
                                          static_cast<float>(sideways ? width : height), pixelAspect_, true);
        fitted = {static_cast<int>(box.x), static_cast<int>(box.y), static_cast<int>(box.width),
                  static_cast<int>(box.height)};
    }
    const int bitmapWidth = static_cast<int>(fitted.width * zoom);
    const int bitmapHeight = static_cast<int>(fitted.height * zoom);
    {
        std::lock_guard guard(lock);
        if (request.cancelled) {
            picture->bitmap.reset();
            picture->hasBitmap = false;
            picture->loaded = true;
            return;
        }
    }
    std::unique_ptr<Bitmap> rendered;
    if (bitmapWidth < 1 || bitmapHeight < 1
        || FAILED(RenderTurned(*decoded, bitmapWidth, bitmapHeight, rotation / 90, &rendered))) {
        fail();
        return;
    }
    std::lock_guard guard(lock);
    if (request.cancelled) {
        picture->bitmap.reset();
        picture->hasBitmap = false;
    } else {
        picture->bitmap = std::move(rendered);
        picture->hasBitmap = true;
        picture->pictureWidth = width;
        picture->pictureHeight = height;
        picture->fitted = fitted;
    }
    picture->loaded = true;
}
