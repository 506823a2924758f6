// The render loop as the VMR-9's allocator, image presenter and windowless control.
#include "Lumaro/display/RenderLoop.h"
#include "platform/d3d/RenderTexture.h"
#include "platform/dshow/core/Codes.h"

#include <algorithm>

namespace {
// Formats above this are four-character codes (YUV surfaces of a decoder).
constexpr DWORD FourCcFloor = 0x30303030;
// The display format of every adapter of the Direct3D layer.
constexpr D3DFORMAT DisplayFormat = D3DFMT_X8R8G8B8;
constexpr D3DCOLOR OpaqueBlack = 0xFF000000;
}

// Lets the renderer make its decoder surfaces, then gives the stream a texture of its own and
// registers it with the mixer. lock_ is held throughout, so the lock order is render loop, then
// stream or mixer; taking them the other way round could deadlock.
HRESULT RenderLoop::InitializeDevice(DWORD_PTR userId, VMR9AllocationInfo* info, DWORD* count)
{
    CriticalSectionLock hold(lock_);
    VideoStream* stream = ListedStream(userId);
    if (!stream)
        return VFW_E_NOT_FOUND;
    if (!info || !count)
        return E_POINTER;
    if (*count == 0)
        *count = 1;
    if (!stream->notify)
        return E_FAIL;
    // The renderer would make its surfaces on the device being replaced while the
    // texture comes from the new one; it asks again once it has the new device.
    if (deviceChanging_)
        return D3DERR_DEVICELOST;
    ComPtr<IDirect3DDevice9> device;
    if (!presenter_ || FAILED(presenter_->GetDevice(&device)) || !device)
        return E_FAIL;

    // The new surfaces are appended, so GetSurface's indexes match them only when the list starts
    // out empty.
    stream->ReleaseTextures();
    std::vector<IDirect3DSurface9*> made(*count, nullptr);
    HRESULT hr = stream->notify->AllocateSurfaceHelper(info, count, made.data());
    if (FAILED(hr))
        return hr;
    // The helper may write back a different count. Asked for 3 and granted 2, the list shrinks to
    // 2; a count above the request cannot make it grow.
    made.resize(std::min<size_t>(made.size(), *count));
    for (IDirect3DSurface9* surface : made) {
        ComPtr<IDirect3DSurface9> held;
        // Attach takes over the helper's reference without adding one; an extra count would keep
        // the surface, and with it the device, alive.
        held.Attach(surface);
        if (held)
            device->ColorFill(held.Get(), nullptr, 0);
        stream->surfaces.push_back(std::move(held));
    }

    // A decoder's YUY2 (0x32595559) exceeds the floor and becomes X8R8G8B8, while a plain format
    // such as R5G6B5 (23) is kept. StretchRect converts the colours when a frame is copied.
    const D3DFORMAT format =
        info->Format == D3DFMT_UNKNOWN || DWORD(info->Format) > FourCcFloor ? DisplayFormat : info->Format;
    ComPtr<IDirect3DTexture9> texture;
    UINT textureWidth = 0, textureHeight = 0;
    hr = CreateRenderTexture(device.Get(), info->dwWidth, info->dwHeight, format, OpaqueBlack, &texture, &textureWidth,
                             &textureHeight);
    if (FAILED(hr))
        return hr;
    ComPtr<IDirect3DSurface9> level;
    hr = texture->GetSurfaceLevel(0, &level);
    if (FAILED(hr))
        return hr;
    if (!stream->surfaces.empty() && stream->surfaces[0])
        device->StretchRect(stream->surfaces[0].Get(), nullptr, level.Get(), nullptr, D3DTEXF_NONE);
    {
        // Texture, surface and sizes change together under the stream's lock, so PresentImage
        // cannot pair a new surface with an old size.
        CriticalSectionLock streamHold(stream->lock);
        stream->texture = texture;
        stream->textureSurface = level;
        stream->videoWidth = LONG(info->dwWidth);
        stream->videoHeight = LONG(info->dwHeight);
        stream->textureWidth = LONG(textureWidth);
        stream->textureHeight = LONG(textureHeight);
        stream->aspect = info->dwHeight ? float(info->dwWidth) / float(info->dwHeight) : 0.0f;
    }
    // The texture starts out black whatever the copy above put there, until PresentImage brings a
    // frame.
    device->ColorFill(level.Get(), nullptr, OpaqueBlack);

    ComPtr<IVideoMixer> mixer;
    presenter_->GetMixer(&mixer);
    if (!mixer)
        return E_UNEXPECTED;
    // AddStream asks the render loop to validate the handle while this thread still holds lock_,
    // which works because a critical section can be entered again by its owner.
    return mixer->AddStream(userId, LONG(info->dwWidth), LONG(info->dwHeight), LONG(textureWidth), LONG(textureHeight));
}

// Only checks the handle: the surfaces and the texture stay with the stream.
HRESULT RenderLoop::TerminateDevice(DWORD_PTR userId)
{
    CriticalSectionLock hold(lock_);
    return ListedStream(userId) ? S_OK : VFW_E_NOT_FOUND;
}

HRESULT RenderLoop::GetSurface(DWORD_PTR userId, DWORD index, DWORD, IDirect3DSurface9** surface)
{
    if (!surface)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    VideoStream* stream = ListedStream(userId);
    if (!stream)
        return VFW_E_NOT_FOUND;
    if (index >= stream->surfaces.size())
        return E_INVALIDARG;
    if (!stream->surfaces[index])
        return E_UNEXPECTED;
    return stream->surfaces[index].CopyTo(surface);
}

HRESULT RenderLoop::AdviseNotify(IVMRSurfaceAllocatorNotify9*)
{
    return S_OK;
}

HRESULT RenderLoop::StartPresenting(DWORD_PTR userId)
{
    CriticalSectionLock hold(lock_);
    if (!ListedStream(userId))
        return VFW_E_NOT_FOUND;
    ComPtr<IDirect3DDevice9> device;
    if (!presenter_ || FAILED(presenter_->GetDevice(&device)) || !device)
        return E_UNEXPECTED;
    return S_OK;
}

HRESULT RenderLoop::StopPresenting(DWORD_PTR)
{
    return S_OK;
}

// Takes its own references to the target and the presenter under the locks, then drops the locks
// before waiting for the presenter. That wait therefore does not hold up other calls that need
// lock_, and the target survives a concurrent InitializeDevice.
HRESULT RenderLoop::PresentImage(DWORD_PTR userId, VMR9PresentationInfo* info)
{
    if (!info || !info->lpSurf)
        return E_POINTER;
    ComPtr<IDirect3DSurface9> target;
    ComPtr<ID3DPresenter> presenter;
    RECT rect{};
    {
        CriticalSectionLock hold(lock_);
        VideoStream* stream = ListedStream(userId);
        if (!stream)
            return VFW_E_NOT_FOUND;
        CriticalSectionLock streamHold(stream->lock);
        if (!stream->textureSurface)
            return E_UNEXPECTED;
        target = stream->textureSurface;
        // One rectangle serves both sides, so the frame is copied unscaled into the texture's top
        // left corner; the texture itself may be larger.
        rect = {0, 0, stream->videoWidth, stream->videoHeight};
        presenter = presenter_;
    }
    if (!presenter)
        return E_UNEXPECTED;
    ComPtr<IDirect3DDevice9> device;
    presenter->GetDevice(&device);
    if (!device)
        return E_UNEXPECTED;
    // The copy never overlaps a frame being drawn.
    presenter->Lock();
    const HRESULT hr = device->StretchRect(info->lpSurf, &rect, target.Get(), &rect, D3DTEXF_NONE);
    presenter->Unlock();
    if (SUCCEEDED(hr))
        Wake(true);
    return hr;
}

// Handle 0 asks the mixer for its first layer. Without a mixer or a layer the size stays 0 by 0,
// and the call still succeeds.
HRESULT RenderLoop::GetNativeVideoSize(LONG* width, LONG* height, LONG* aspectWidth, LONG* aspectHeight)
{
    if (width)
        *width = 0;
    if (height)
        *height = 0;
    ComPtr<IVideoMixer> mixer = PresenterMixer();
    if (mixer && width && height)
        mixer->GetStreamVideoSize(0, width, height);
    if (aspectWidth)
        *aspectWidth = 1;
    if (aspectHeight)
        *aspectHeight = 1;
    return S_OK;
}

HRESULT RenderLoop::GetVideoPosition(RECT* source, RECT* destination)
{
    if (!source || !destination)
        return E_POINTER;
    ComPtr<IVideoMixer> mixer = PresenterMixer();
    if (!mixer)
        return E_UNEXPECTED;
    HRESULT hr = mixer->GetStreamSourceRect(0, source);
    if (SUCCEEDED(hr))
        hr = mixer->GetStreamDestRect(0, destination);
    LONG videoWidth = 0, videoHeight = 0;
    if (SUCCEEDED(hr))
        hr = mixer->GetStreamVideoSize(0, &videoWidth, &videoHeight);
    if (FAILED(hr))
        return hr;
    const LONG sourceWidth = source->right - source->left;
    // A 720 by 576 video showing 60..660 by 48..528 at 0..1200 by 0..960 has k = 2, so the
    // destination becomes -120..1320 by -96..1056. The horizontal scale also serves vertically. An
    // empty source skips this and leaves both rectangles as the mixer gave them.
    if (sourceWidth > 0 && source->bottom > source->top) {
        // Widen the destination to where the whole video would lie.
        const float k = float(destination->right - destination->left) / float(sourceWidth);
        destination->left -= LONG(k * float(source->left));
        destination->right += LONG(k * float(videoWidth - source->right));
        destination->top -= LONG(k * float(source->top));
        destination->bottom += LONG(k * float(videoHeight - source->bottom));
        *source = {0, 0, videoWidth, videoHeight};
    }
    return S_OK;
}

HRESULT RenderLoop::GetAspectRatioMode(DWORD* mode)
{
    if (mode)
        *mode = 0;
    return S_OK;
}

HRESULT RenderLoop::GetBorderColor(COLORREF* colour)
{
    if (colour)
        *colour = 0;
    return S_OK;
}

HRESULT RenderLoop::GetMinIdealVideoSize(LONG*, LONG*)
{
    return S_OK;
}

HRESULT RenderLoop::GetMaxIdealVideoSize(LONG*, LONG*)
{
    return S_OK;
}

// Ignored: GetVideoPosition reports the rectangles the mixer took from the stream when it last
// drew.
HRESULT RenderLoop::SetVideoPosition(const RECT*, const RECT*)
{
    return S_OK;
}

HRESULT RenderLoop::SetAspectRatioMode(DWORD)
{
    return S_OK;
}

HRESULT RenderLoop::SetVideoClippingWindow(HWND)
{
    return S_OK;
}

HRESULT RenderLoop::RepaintVideo(HWND, HDC)
{
    return S_OK;
}

HRESULT RenderLoop::DisplayModeChanged()
{
    return S_OK;
}

HRESULT RenderLoop::GetCurrentImage(BYTE**)
{
    return S_OK;
}

HRESULT RenderLoop::SetBorderColor(COLORREF)
{
    return S_OK;
}
