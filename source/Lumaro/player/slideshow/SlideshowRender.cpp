// The Direct3D drawing of the two layers: each picture's bitmap becomes a texture once,
// and every frame lays it out where its pattern and its rotation have brought it, with
// the timers advancing by one frame of 33 ms.
#include "Lumaro/player/slideshow/Slideshow.h"

#include "common/TraceLog.h"
#include "platform/d3d/D3DX9.h"
#include "platform/d3d/RenderTexture.h"

#include <algorithm>
#include <numbers>

namespace {

constexpr int kFrameMilliseconds = 33;

void CountDownToZero(int& remaining)
{
    if (remaining > 0)
        remaining = std::max(0, remaining - kFrameMilliseconds);
}

bool HasDecodedPicture(const SlideshowLayer& layer)
{
    const SlideshowPicture* picture = layer.picture.Get();
    return picture != nullptr && picture->Ready() && picture->hasBitmap && picture->bitmap;
}

// The bitmap copied into a new texture of its size through a system-memory surface.
HRESULT MakeLayerTexture(IDirect3DDevice9* device, Bitmap& bitmap, SlideshowLayer& layer)
{
    if (device == nullptr)
        return E_POINTER;
    const int width = bitmap.GetWidth();
    const int height = bitmap.GetHeight();
    ComPtr<IDirect3DTexture9> texture;
    UINT textureWidth = 0;
    UINT textureHeight = 0;
    HRESULT hr =
        CreateRenderTexture(device, width, height, D3DFMT_X8R8G8B8, 0, &texture, &textureWidth, &textureHeight);
    if (FAILED(hr))
        return hr;
    ComPtr<IDirect3DSurface9> upload;
    hr = device->CreateOffscreenPlainSurface(width, height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &upload, nullptr);
    if (FAILED(hr))
        return hr;
    const Rect whole{0, 0, width, height};
    BitmapData bits;
    hr = bitmap.LockBits(&whole, ImageLockModeRead, PixelFormat32bppARGB, &bits);
    if (FAILED(hr))
        return hr;
    // The bitmap's rows run top-down, as the surface's do.
    const RECT area{0, 0, width, height};
    hr = D3DXLoadSurfaceFromMemory(upload.Get(), nullptr, &area, bits.Scan0, D3DFMT_A8R8G8B8,
                                   static_cast<UINT>(bits.Stride), nullptr, &area, D3DX_FILTER_NONE, 0);
    bitmap.UnlockBits(&bits);
    ComPtr<IDirect3DSurface9> level;
    if (SUCCEEDED(hr))
        hr = texture->GetSurfaceLevel(0, &level);
    if (SUCCEEDED(hr))
        hr = device->UpdateSurface(upload.Get(), &area, level.Get(), nullptr);
    if (FAILED(hr))
        return hr;
    layer.texture = std::move(texture);
    layer.textureWidth = textureWidth;
    layer.textureHeight = textureHeight;
    return S_OK;
}

// The texture coordinates of the quad's corners (top-left, top-right, bottom-left,
// bottom-right) that show the picture turned clockwise by r degrees.
void SetTurnedCoordinates(int r, float su, float sv, PlayerPictureQuad* quad)
{
    struct Corners {
        int degrees;
        float u[4];
        float v[4];
    };
    const Corners turns[] = {
        {0, {0, su, 0, su}, {0, 0, sv, sv}},
        {90, {0, 0, su, su}, {sv, 0, sv, 0}},
        {180, {su, 0, su, 0}, {sv, sv, 0, 0}},
        {270, {su, su, 0, 0}, {0, sv, 0, sv}},
    };
    for (const Corners& turn : turns)
        if (turn.degrees == r) {
            std::copy(std::begin(turn.u), std::end(turn.u), quad->u);
            std::copy(std::begin(turn.v), std::end(turn.v), quad->v);
        }
}

} // namespace

HRESULT Slideshow::LayOutLayer(IDirect3DDevice9* device, const OutputArea& area, float pixelAspect,
                               SlideshowLayer& layer, PlayerPictureQuad* quad)
{
    SlideshowPicture& picture = *layer.picture;
    if (!layer.texture) {
        const HRESULT hr = MakeLayerTexture(device, *picture.bitmap, layer);
        if (hr == E_OUTOFMEMORY || hr == D3DERR_OUTOFVIDEOMEMORY)
            return E_OUTOFMEMORY;
        // Any other failure leaves the layer without a texture; its place is still given.
    }
    quad->texture = layer.texture ? ComPtr<IDirect3DTexture9>(layer.texture).Detach() : nullptr;

    const float rotation = picture.rotation;
    int r = static_cast<int>(rotation) % 360;
    if (r < 0)
        r += 360;
    const bool sideways = r == 90 || r == 270;
    const float width = static_cast<float>(sideways ? picture.pictureHeight : picture.pictureWidth);
    const float height = static_cast<float>(sideways ? picture.pictureWidth : picture.pictureHeight);
    const PictureBox fitted = FitPicture(area, width, height, pixelAspect, false);
    const PictureBox box = PanZoomBox(fitted, picture.pattern, layer.panZoomRemaining, layer.panZoomDuration);
    quad->x = box.x;
    quad->y = box.y;
    quad->width = box.width;
    quad->height = box.height;

    // The width the picture had in the other orientation, over its height now: a turn
    // starts at that scale and ends at 1.
    const float otherAspect = (height / width) / pixelAspect;
    const float available = static_cast<float>(area.width);
    const float availableHeight = static_cast<float>(area.height);
    const float otherWidth = available / availableHeight > otherAspect
        ? otherAspect * std::min(availableHeight, 2.0f * width)
        : std::min(available, 2.0f * height);
    const float ratio = otherWidth / fitted.height;
    const float turned = Ease(kMotionCurve, 1.0f - static_cast<float>(layer.rotationRemaining) * 0.001f);
    layer.currentAngle = layer.startAngle + (rotation - layer.startAngle) * turned;
    quad->angle = (layer.currentAngle - rotation) * std::numbers::pi_v<float> / 180.0f;
    quad->zoom = ratio + turned * (1.0f - ratio);

    const float su = static_cast<float>(picture.bitmap->GetWidth()) / std::max<UINT>(1, layer.textureWidth);
    const float sv = static_cast<float>(picture.bitmap->GetHeight()) / std::max<UINT>(1, layer.textureHeight);
    SetTurnedCoordinates(r, su, sv, quad);
    return S_OK;
}

void Slideshow::Render(LONG width, LONG height, float pixelAspect, PlayerPictures* pictures)
{
    if (pictures == nullptr)
        return;
    std::lock_guard guard(lock_);
    pictures->hasPicture = active_ ? TRUE : FALSE;
    if (!active_)
        return;
    if (current_.picture && current_.picture->Ready()) {
        // The fade may run below zero, as it does in the painted path.
        if (fadeRemaining_ > 0)
            fadeRemaining_ -= kFrameMilliseconds;
        CountDownToZero(current_.panZoomRemaining);
        CountDownToZero(current_.rotationRemaining);
    }
    CountDownToZero(previous_.panZoomRemaining);
    CountDownToZero(previous_.rotationRemaining);

    float left = 0, right = 0, top = 0, bottom = 0;
    ComPtr<IDirect3DDevice9> device;
    if (sink_ != nullptr) {
        sink_->GetOverscan(&left, &right, &top, &bottom);
        sink_->GetDevice(device.GetAddressOf());
    }
    const OutputArea area = AreaInsideMargins(width, height, left, right, top, bottom);
    if (HasDecodedPicture(current_) && current_.shown
        && LayOutLayer(device.Get(), area, pixelAspect, current_, &pictures->current) == E_OUTOFMEMORY)
        GetTraceLog().Error(E_OUTOFMEMORY, L"Slideshow OOVM");
    if (HasDecodedPicture(previous_))
        LayOutLayer(device.Get(), area, pixelAspect, previous_, &pictures->previous);
    pictures->fadeProgress = FadeAt(fadeRemaining_);
}

void Slideshow::ReleaseTextures()
{
    std::lock_guard guard(lock_);
    current_.ReleaseTexture();
    previous_.ReleaseTexture();
}
