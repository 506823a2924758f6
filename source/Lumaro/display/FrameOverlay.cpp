/*
 * Lays the interface picture over video shown through a DirectDraw overlay. Attach gives the mixer
 * filter its colour key and a callback; the first callback after an overlay update marks the
 * overlay ready. CopyToPrimary converts the picture into a cached system-memory surface, with
 * see-through black turned into the colour key, and blits that to the primary surface, where the
 * video shows through the key. lock_ guards the filter, the ready flag and the cached surface, and
 * the callback takes it too.
 */
#include "Lumaro/display/FrameOverlay.h"

#include "platform/screen/Monitors.h"
#include "platform/window/WindowPosition.h"

#include <cstring>

namespace {

constexpr wchar_t kOverlayInputPin[] = L"Input0";
// Where the interface is at least this opaque, its black stays black.
constexpr DWORD kOpaqueEnough = 0x7F000000;
// One step in each of red, green and blue, too little to notice but enough to miss the key.
constexpr DWORD kOffTheKey = 0x010101;

// Null for a null filter or one without the interface, so callers need only test the result.
ComPtr<IDDrawExclModeVideo> OverlayVideoOf(IBaseFilter* filter)
{
    ComPtr<IDDrawExclModeVideo> video;
    if (filter)
        filter->QueryInterface(IDDrawExclModeVideo::Iid, reinterpret_cast<void**>(video.GetAddressOf()));
    return video;
}

// The mixer no longer calls back, and its DirectDraw object no longer shows the screen
// in the frame's window.
void ReleaseOverlay(IBaseFilter* filter)
{
    const ComPtr<IDDrawExclModeVideo> video = OverlayVideoOf(filter);
    if (!video)
        return;
    // Undoes what Attach and CopyToPrimary set up: the callback from the one, the cooperative
    // window from the other.
    video->SetCallbackInterface(nullptr, 0);
    ComPtr<IDirectDraw> directDraw;
    BOOL external = FALSE;
    if (SUCCEEDED(video->GetDDrawObject(directDraw.GetAddressOf(), &external)) && directDraw)
        directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
}

// Converts the picture, row by row, into the locked surface.
bool ConvertOverlayPicture(const std::uint32_t* pixels, LONG width, LONG height, const DDSURFACEDESC& surface,
                           DWORD colourKey)
{
    // Other depths are refused before anything is written, and CopyToPrimary then skips its blit.
    const DWORD bitCount = surface.ddpfPixelFormat.dwRGBBitCount;
    if (bitCount != 32 && bitCount != 24)
        return false;
    const size_t pixelBytes = bitCount / 8;
    for (LONG row = 0; row < height; ++row) {
        const std::uint32_t* source = pixels + static_cast<size_t>(row) * static_cast<size_t>(width);
        // Rows start at multiples of the pitch, which can exceed the row's own bytes: five 24-bit
        // pixels take 15 bytes, but the next row may start at 16.
        BYTE* target = static_cast<BYTE*>(surface.lpSurface) + static_cast<ptrdiff_t>(row) * surface.lPitch;
        for (LONG column = 0; column < width; ++column, ++source, target += pixelBytes) {
            const DWORD colour = OverlayPixel(*source, colourKey);
            if (bitCount == 32) {
                std::memcpy(target, &colour, sizeof colour);
            } else {
                // Lowest byte first, so blue, green, red, which matches the masks set in
                // WorkSurface.
                target[0] = static_cast<BYTE>(colour);
                target[1] = static_cast<BYTE>(colour >> 8);
                target[2] = static_cast<BYTE>(colour >> 16);
            }
        }
    }
    return true;
}

}

// Alpha only decides what happens to black: 0x7E000000 becomes the key, 0x7F000000 stays black.
// Any other colour loses its alpha without blending. With a key of 0x100010, a picture pixel of
// that same colour becomes 0x110111, so the video does not show through it.
DWORD OverlayPixel(DWORD pixel, DWORD colourKey)
{
    if ((pixel & 0xFFFFFF) == 0 && pixel < kOpaqueEnough)
        return colourKey;
    const DWORD colour = pixel & 0xFFFFFF;
    return colour == colourKey ? colour + kOffTheKey : colour;
}

FrameOverlay::~FrameOverlay()
{
    // The mixer may outlive the frame: it must not call back into it.
    ReleaseOverlay(filter_.Get());
}

HRESULT FrameOverlay::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IUnknown::Iid || riid == IDDrawExclModeVideoCallback::Iid) {
        *object = static_cast<IDDrawExclModeVideoCallback*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// A different earlier filter is released first, while attaching the same one again leaves its
// callback in place until it is set anew. A null filter leaves the overlay unattached.
void FrameOverlay::Attach(IBaseFilter* filter)
{
    CriticalSectionLock guard(lock_);
    if (filter_.Get() != filter)
        ReleaseOverlay(filter_.Get());
    filter_ = filter;
    pinConfig_ = nullptr;
    if (const ComPtr<IDDrawExclModeVideo> video = OverlayVideoOf(filter)) {
        ComPtr<IPin> pin;
        if (SUCCEEDED(filter->FindPin(kOverlayInputPin, pin.GetAddressOf())) && pin)
            pin->QueryInterface(IMixerPinConfig2::Iid, reinterpret_cast<void**>(pinConfig_.GetAddressOf()));
        if (pinConfig_) {
            pinConfig_->SetAspectRatioMode(AM_ARMODE_STRETCHED);
            // Low and high value are equal, so exactly one colour acts as the key.
            COLORKEY key{CK_INDEX | CK_RGB, 0, kOverlayColourKey, kOverlayColourKey};
            pinConfig_->SetColorKey(&key);
        }
        video->SetCallbackInterface(this, 0);
    }
    ForgetWorkSurface();
    // The new filter counts as ready only once it has reported an overlay update.
    ready_ = false;
}

void FrameOverlay::Detach()
{
    CriticalSectionLock guard(lock_);
    ReleaseOverlay(filter_.Get());
    filter_ = nullptr;
    pinConfig_ = nullptr;
    ForgetWorkSurface();
    // Called with lock_ held, here and in OnUpdateOverlay, so the host must not wait in it for a
    // thread that needs this lock.
    host_.InvalidateLayers();
    ready_ = false;
}

bool FrameOverlay::IsAttached() const
{
    CriticalSectionLock guard(lock_);
    return static_cast<bool>(filter_);
}

bool FrameOverlay::IsReady() const
{
    CriticalSectionLock guard(lock_);
    return filter_ && ready_;
}

HRESULT FrameOverlay::OnUpdateOverlay(BOOL before, DWORD, BOOL, const RECT*, const RECT*, BOOL, const RECT*,
                                      const RECT*)
{
    // The mixer calls both before and after an update; only the call after it counts.
    if (before)
        return S_OK;
    CriticalSectionLock guard(lock_);
    if (!ready_) {
        ready_ = true;
        host_.InvalidateLayers();
    }
    if (!pinConfig_)
        return S_OK;
    DDCOLORCONTROL controls{};
    controls.dwSize = sizeof controls;
    // Reading first fills in the fields not set below, such as dwFlags, and ends the work early
    // where the surface has no colour controls.
    if (FAILED(pinConfig_->GetOverlaySurfaceColorControls(&controls)))
        return S_OK;
    controls.lBrightness = static_cast<LONG>(settings_.overlayBrightness);
    controls.lContrast = static_cast<LONG>(settings_.overlayContrast);
    controls.lHue = static_cast<LONG>(settings_.overlayHue);
    controls.lSaturation = static_cast<LONG>(settings_.overlaySaturation);
    controls.lSharpness = static_cast<LONG>(settings_.overlaySharpness);
    const auto gamma = static_cast<LONG>(settings_.overlayGamma);
    // Gamma is kept at 1 or more, so a setting of 0 is sent as 1.
    controls.lGamma = gamma < 1 ? 1 : gamma;
    controls.lColorEnable = 1;
    pinConfig_->SetOverlaySurfaceColorControls(&controls);
    return S_OK;
}

void FrameOverlay::ForgetWorkSurface()
{
    workSurface_ = nullptr;
    workDirectDraw_ = nullptr;
    workWidth_ = 0;
    workHeight_ = 0;
    workBitCount_ = 0;
}

// Keeps one surface between frames and replaces it when the size, the depth or the DirectDraw
// object changes. The result is null without a DirectDraw object or when creation fails. The
// pointer stays owned by workSurface_, so use it only under lock_ and before the next
// ForgetWorkSurface.
IDirectDrawSurface* FrameOverlay::WorkSurface(IDirectDraw* directDraw, LONG width, LONG height, DWORD bitCount)
{
    if (workSurface_
        && (width != workWidth_ || height != workHeight_ || bitCount != workBitCount_
            || directDraw != workDirectDraw_.Get()))
        ForgetWorkSurface();
    if (workSurface_ || !directDraw)
        return workSurface_.Get();
    DDSURFACEDESC description{};
    description.dwSize = sizeof description;
    description.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    description.dwWidth = static_cast<DWORD>(width);
    description.dwHeight = static_cast<DWORD>(height);
    description.ddpfPixelFormat.dwSize = sizeof description.ddpfPixelFormat;
    description.ddpfPixelFormat.dwFlags = DDPF_RGB;
    description.ddpfPixelFormat.dwRGBBitCount = bitCount;
    description.ddpfPixelFormat.dwRBitMask = 0xFF0000;
    description.ddpfPixelFormat.dwGBitMask = 0xFF00;
    description.ddpfPixelFormat.dwBBitMask = 0xFF;
    // System memory suits a surface that the processor writes pixel by pixel on each copy.
    description.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    if (SUCCEEDED(directDraw->CreateSurface(&description, workSurface_.GetAddressOf(), nullptr)) && workSurface_) {
        workDirectDraw_ = directDraw;
        workWidth_ = width;
        workHeight_ = height;
        workBitCount_ = bitCount;
    }
    return workSurface_.Get();
}

// Does nothing without a picture, an attached filter or a primary surface. The lock is held to the
// end so that Detach cannot drop the filter or the work surface in the middle of a copy.
void FrameOverlay::CopyToPrimary(const std::uint32_t* pixels, LONG width, LONG height, HWND frameWindow)
{
    if (!pixels || width <= 0 || height <= 0)
        return;
    CriticalSectionLock guard(lock_);
    const ComPtr<IDDrawExclModeVideo> video = OverlayVideoOf(filter_.Get());
    if (!video)
        return;
    ComPtr<IDirectDraw> directDraw;
    ComPtr<IDirectDrawSurface> primary;
    BOOL external = FALSE;
    video->GetDDrawObject(directDraw.GetAddressOf(), &external);
    video->GetDDrawSurface(primary.GetAddressOf(), &external);
    if (!primary)
        return;
    // The screen with the overlay shows in the frame's window.
    if (directDraw)
        directDraw->SetCooperativeLevel(frameWindow, DDSCL_NORMAL);
    DDSURFACEDESC primaryDescription{};
    primaryDescription.dwSize = sizeof primaryDescription;
    if (FAILED(primary->GetSurfaceDesc(&primaryDescription)))
        return;
    // The key is read back from the primary surface, so the picture is painted with the value that
    // surface reports.
    const DWORD colourKey = primaryDescription.ddckCKDestOverlay.dwColorSpaceLowValue;
    IDirectDrawSurface* work =
        WorkSurface(directDraw.Get(), width, height, primaryDescription.ddpfPixelFormat.dwRGBBitCount);
    if (!work)
        return;
    DDSURFACEDESC locked{};
    locked.dwSize = sizeof locked;
    if (FAILED(work->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr)))
        return;
    const bool drawn = ConvertOverlayPicture(pixels, width, height, locked, colourKey);
    // Unlocked before the result is looked at, because a refused depth must not leave the surface
    // locked and a locked one cannot be blitted.
    work->Unlock(nullptr);
    if (!drawn)
        return;
    RECT client{};
    GetWindowRect(frameWindow, &client);
    const RECT monitor = GetWindowMonitorRect(frameWindow);
    // Screen coordinates become monitor coordinates: a window at x 2020 on a monitor that starts
    // at 1920 is drawn at 100.
    const LONG x = client.left - monitor.left;
    const LONG y = client.top - monitor.top;
    RECT destination{x, y, x + width, y + height};
    RECT source{0, 0, width, height};
    DDBLTFX effects{};
    effects.dwSize = sizeof effects;
    // Source and destination have the same size, so nothing is stretched.
    primary->Blt(&destination, work, &source, 0, &effects);
}
