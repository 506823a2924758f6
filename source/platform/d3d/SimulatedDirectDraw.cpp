/*
 * Imitates DirectDraw with surfaces held in memory, and paints the primary, with an overlay over
 * it, into a window. SimulatedDirectDraw creates the surfaces and passes window, overlay and
 * colour changes to a screen object that it shares with the primary. Unlock or a finished Blt on
 * the primary repaints the window, as do changes to the overlay shown. The screen is given the
 * primary with each call and does not keep it, so the two never own each other in a cycle.
 */
#include "platform/d3d/SimulatedDirectDraw.h"

#include "platform/gfx/DeviceContext.h"
#include "platform/screen/Monitors.h"
#include "platform/screen/Painting.h"
#include "platform/window/WindowPosition.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {
// Declared early because the screen's methods take a surface, while the surface in turn holds the
// screen.
class SimulatedSurface;
}

// The window that shows the screen and the overlay over the primary. Its lock is
// taken before a surface's pixel lock.
class SimulatedScreen {
public:
    void SetWindow(HWND window, const SimulatedSurface& primary);
    void ShowOverlay(const RECT& place, std::vector<std::uint32_t> pixels, bool keyed, const SimulatedSurface& primary);
    void HideOverlay(const SimulatedSurface& primary);
    void SetColourControls(const PictureControls& controls, const SimulatedSurface& primary);
    DWORD Shown(const SimulatedSurface& primary, LONG x, LONG y) const;
    // Paints the window's part of the screen into it; nothing without a window.
    void Paint(const SimulatedSurface& primary);

private:
    // The Locked methods expect the caller to hold lock_. The mutex is not recursive, so they must
    // not call Paint or Shown.
    void PaintLocked(const SimulatedSurface& primary);
    // The overlay's picture with the colour controls applied.
    void AdjustLocked();
    // The caller must hold the primary's PixelsLock too, since this reads through the Held
    // methods.
    DWORD ShownLocked(const SimulatedSurface& primary, LONG x, LONG y) const;

    mutable std::mutex lock_;
    HWND window_ = nullptr;
    bool overlayShown_ = false;
    bool keyed_ = true;
    RECT place_{};
    // The picture as given, and as shown when the colour controls change it (else empty).
    std::vector<std::uint32_t> overlay_;
    std::vector<std::uint32_t> adjusted_;
    PictureControls controls_;
};

namespace {

class SimulatedSurface final : public ComObject<IDirectDrawSurface> {
public:
    // Rows are padded to four bytes: a width of 5 at 16 bits takes (10 + 3) / 4 * 4 = 12. bytes_
    // is sized from pitch_, so pitch_ must stay declared before it.
    SimulatedSurface(DWORD width, DWORD height, DWORD bitCount, DWORD caps, DWORD colourKey,
                     std::shared_ptr<SimulatedScreen> screen = nullptr)
            : screen_(std::move(screen)),
              width_(width),
              height_(height),
              bitCount_(bitCount),
              caps_(caps),
              colourKey_(colourKey),
              pitch_((width * (bitCount / 8) + 3) / 4 * 4),
              bytes_(static_cast<size_t>(pitch_) * height)
    {}

    HRESULT GetSurfaceDesc(DDSURFACEDESC* description) override
    {
        if (!description)
            return DDERR_INVALIDPARAMS;
        Describe(description);
        return S_OK;
    }

    // Locks the whole surface only, so a rectangle is refused. The flags are ignored: a surface
    // already taken gives DDERR_SURFACEBUSY at once, even with DDLOCK_WAIT.
    HRESULT Lock(RECT* rect, DDSURFACEDESC* description, DWORD, HANDLE) override
    {
        if (rect != nullptr || !description)
            return DDERR_INVALIDPARAMS;
        if (!TryLock())
            return DDERR_SURFACEBUSY;
        Describe(description);
        description->dwFlags |= DDSD_PITCH | DDSD_LPSURFACE;
        description->lPitch = static_cast<LONG>(pitch_);
        description->lpSurface = bytes_.data();
        return S_OK;
    }

    HRESULT Unlock(RECT*) override
    {
        // The exchange succeeds only on a locked surface, so an extra Unlock is refused and paints
        // nothing.
        bool wasLocked = true;
        if (!locked_.compare_exchange_strong(wasLocked, false))
            return DDERR_INVALIDPARAMS;
        if (screen_)
            screen_->Paint(*this);
        return S_OK;
    }

    // Copies pixels one to one, without scaling, format conversion or colour keys; the flags and
    // effects are ignored. Both surfaces stay locked during the copy, and each early exit gives
    // back what has been taken so far.
    HRESULT Blt(RECT* destination, IDirectDrawSurface* source, RECT* sourceRect, DWORD, DDBLTFX*) override
    {
        if (!destination || !source || !sourceRect || source == this)
            return DDERR_INVALIDPARAMS;
        const LONG width = destination->right - destination->left;
        const LONG height = destination->bottom - destination->top;
        if (width != sourceRect->right - sourceRect->left || height != sourceRect->bottom - sourceRect->top)
            return DDERR_UNSUPPORTED;
        if (!TryLock())
            return DDERR_SURFACEBUSY;
        DDSURFACEDESC from{};
        from.dwSize = sizeof from;
        const HRESULT hr = source->Lock(nullptr, &from, DDLOCK_WAIT, nullptr);
        if (FAILED(hr)) {
            locked_ = false;
            return hr;
        }
        if (from.ddpfPixelFormat.dwRGBBitCount != bitCount_) {
            source->Unlock(nullptr);
            locked_ = false;
            return DDERR_INVALIDPIXELFORMAT;
        }
        const LONG pixelBytes = static_cast<LONG>(bitCount_ / 8);
        std::unique_lock pixelsHeld(pixelsLock_);
        for (LONG row = 0; row < height; ++row) {
            const LONG toY = destination->top + row;
            const LONG fromY = sourceRect->top + row;
            // What falls outside either surface is skipped and the rest keeps its place: with a
            // destination left of -2, columns 0 and 1 are dropped and column 2 lands at x 0.
            if (toY < 0 || toY >= static_cast<LONG>(height_) || fromY < 0 || fromY >= static_cast<LONG>(from.dwHeight))
                continue;
            for (LONG column = 0; column < width; ++column) {
                const LONG toX = destination->left + column;
                const LONG fromX = sourceRect->left + column;
                if (toX < 0 || toX >= static_cast<LONG>(width_) || fromX < 0
                    || fromX >= static_cast<LONG>(from.dwWidth))
                    continue;
                const auto* pixel = static_cast<const BYTE*>(from.lpSurface) + fromY * from.lPitch + fromX * pixelBytes;
                std::memcpy(bytes_.data() + toY * pitch_ + toX * pixelBytes, pixel, pixelBytes);
            }
        }
        // Released before Paint, which takes the screen's lock and then this one; still holding it
        // there would deadlock.
        pixelsHeld.unlock();
        source->Unlock(nullptr);
        locked_ = false;
        if (screen_)
            screen_->Paint(*this);
        return S_OK;
    }

    void SetColourKey(DWORD colourKey) { colourKey_ = colourKey; }

    // For callers without the lock. Code that holds PixelsLock must use PixelHeld, as the mutex
    // cannot be taken twice by one thread.
    DWORD Pixel(LONG x, LONG y) const
    {
        std::lock_guard held(pixelsLock_);
        return PixelHeld(x, y);
    }

    // The pixel while the caller holds PixelsLock.
    DWORD PixelHeld(LONG x, LONG y) const
    {
        if (x < 0 || y < 0 || x >= static_cast<LONG>(width_) || y >= static_cast<LONG>(height_))
            return 0;
        const BYTE* pixel = bytes_.data() + y * pitch_ + x * (bitCount_ / 8);
        DWORD value = 0;
        // On a little-endian machine the 2, 3 or 4 bytes land in the low end of value, and its
        // zero start leaves the rest clear.
        std::memcpy(&value, pixel, bitCount_ / 8);
        return value;
    }

    // The pixel as 0xRRGGBB while the caller holds PixelsLock.
    DWORD ColourHeld(LONG x, LONG y) const
    {
        const DWORD value = PixelHeld(x, y);
        if (bitCount_ != 16)
            return value & 0xFFFFFF;
        // Widens the 5-6-5 fields to 0-255: 0x8410 holds 16, 32 and 16, which give 131, 129 and
        // 131, so 0x838183.
        const DWORD red = (value >> 11) & 0x1F;
        const DWORD green = (value >> 5) & 0x3F;
        const DWORD blue = value & 0x1F;
        return (red * 255 / 31) << 16 | (green * 255 / 63) << 8 | blue * 255 / 31;
    }

    DWORD ColourKey() const { return colourKey_; }
    std::mutex& PixelsLock() const { return pixelsLock_; }

private:
    // Lock and Blt may come from different threads (the overlay mixer draws into the
    // primary while the frame blits onto it): the first to take the surface has it.
    bool TryLock()
    {
        bool wasLocked = false;
        return locked_.compare_exchange_strong(wasLocked, true);
    }

    void Describe(DDSURFACEDESC* description) const
    {
        *description = DDSURFACEDESC{};
        description->dwSize = sizeof *description;
        description->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_CKDESTOVERLAY;
        description->dwWidth = width_;
        description->dwHeight = height_;
        // Read once, so both ends of the key range agree even if another thread changes the key
        // meanwhile.
        const DWORD colourKey = colourKey_;
        description->ddckCKDestOverlay = DDCOLORKEY{colourKey, colourKey};
        DDPIXELFORMAT& format = description->ddpfPixelFormat;
        format.dwSize = sizeof format;
        format.dwFlags = DDPF_RGB;
        format.dwRGBBitCount = bitCount_;
        if (bitCount_ == 16) {
            format.dwRBitMask = 0xF800;
            format.dwGBitMask = 0x07E0;
            format.dwBBitMask = 0x001F;
        } else {
            format.dwRBitMask = 0xFF0000;
            format.dwGBitMask = 0xFF00;
            format.dwBBitMask = 0xFF;
        }
        description->ddsCaps.dwCaps = caps_;
    }

    // The primary's screen; null for other surfaces.
    const std::shared_ptr<SimulatedScreen> screen_;
    const DWORD width_;
    const DWORD height_;
    const DWORD bitCount_;
    const DWORD caps_;
    std::atomic<DWORD> colourKey_;
    const DWORD pitch_;
    std::vector<BYTE> bytes_;
    // A flag and not a mutex, because it stays set after Lock returns and Unlock may come from
    // another thread.
    std::atomic<bool> locked_{false};
    // Held while a Blt writes the pixels and while the screen reads them, which it does
    // from whichever thread changed the primary or the overlay.
    mutable std::mutex pixelsLock_;
};

bool IsSurfaceBitCount(DWORD bitCount)
{
    return bitCount == 16 || bitCount == 24 || bitCount == 32;
}

}

void SimulatedScreen::SetWindow(HWND window, const SimulatedSurface& primary)
{
    std::lock_guard held(lock_);
    // The same window again needs no repaint. A null window is stored like any other, and painting
    // then stops.
    if (window_ == window)
        return;
    window_ = window;
    PaintLocked(primary);
}

void SimulatedScreen::ShowOverlay(const RECT& place, std::vector<std::uint32_t> pixels, bool keyed,
                                  const SimulatedSurface& primary)
{
    std::lock_guard held(lock_);
    const size_t width = static_cast<size_t>(std::max<LONG>(place.right - place.left, 0));
    const size_t height = static_cast<size_t>(std::max<LONG>(place.bottom - place.top, 0));
    // The picture must hold exactly one entry for each pixel of the rectangle: (10, 10)-(14, 12)
    // needs 8. Any other count, or an empty or inverted rectangle, leaves no overlay shown.
    overlayShown_ = width > 0 && height > 0 && pixels.size() == width * height;
    place_ = place;
    overlay_ = std::move(pixels);
    keyed_ = keyed;
    // Must follow the assignments above, as it reads the shown flag, the place and the picture.
    AdjustLocked();
    PaintLocked(primary);
}

void SimulatedScreen::HideOverlay(const SimulatedSurface& primary)
{
    std::lock_guard held(lock_);
    if (!overlayShown_)
        return;
    overlayShown_ = false;
    overlay_.clear();
    adjusted_.clear();
    PaintLocked(primary);
}

void SimulatedScreen::SetColourControls(const PictureControls& controls, const SimulatedSurface& primary)
{
    std::lock_guard held(lock_);
    // Kept even while no overlay is shown, so the next ShowOverlay applies them.
    controls_ = controls;
    AdjustLocked();
    if (overlayShown_)
        PaintLocked(primary);
}

void SimulatedScreen::AdjustLocked()
{
    adjusted_.clear();
    if (!overlayShown_ || LeavesPictureAsItIs(controls_))
        return;
    // Starts again from the picture as given, so repeated changes of the controls do not add up.
    adjusted_ = overlay_;
    AdjustPicture(controls_, adjusted_.data(), place_.right - place_.left, place_.bottom - place_.top);
}

DWORD SimulatedScreen::Shown(const SimulatedSurface& primary, LONG x, LONG y) const
{
    std::lock_guard held(lock_);
    std::lock_guard pixelsHeld(primary.PixelsLock());
    return ShownLocked(primary, x, y);
}

DWORD SimulatedScreen::ShownLocked(const SimulatedSurface& primary, LONG x, LONG y) const
{
    // The key is compared with the primary's raw value, before ColourHeld widens it, so a 16-bit
    // primary needs a 16-bit key. The mask leaves out the top byte of 32-bit pixels. The picture's
    // rows are the rectangle's width apart: with place (10, 10)-(14, 12), pixel (12, 11) is entry
    // 1 * 4 + 2 = 6.
    if (overlayShown_ && x >= place_.left && x < place_.right && y >= place_.top && y < place_.bottom
        && (!keyed_ || (primary.PixelHeld(x, y) & 0xFFFFFF) == (primary.ColourKey() & 0xFFFFFF)))
        return (adjusted_.empty()
                    ? overlay_
                    : adjusted_)[static_cast<size_t>(y - place_.top) * static_cast<size_t>(place_.right - place_.left)
                                 + static_cast<size_t>(x - place_.left)];
    return primary.ColourHeld(x, y);
}

void SimulatedScreen::Paint(const SimulatedSurface& primary)
{
    std::lock_guard held(lock_);
    PaintLocked(primary);
}

void SimulatedScreen::PaintLocked(const SimulatedSurface& primary)
{
    RECT place{};
    if (!window_ || !GetWindowRect(window_, &place))
        return;
    // The primary is the window's monitor: its pixels count from the monitor's corner.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (const HMONITOR found = MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST);
        found != nullptr && GetMonitorInfoW(found, &monitor)) {
        // On a monitor whose left edge is at 1920, a window at 2000 shows the primary from x 80.
        place.left -= monitor.rcMonitor.left;
        place.top -= monitor.rcMonitor.top;
    }
    HDC dc = GetDC(window_);
    if (!dc)
        return;
    Bitmap* picture = dc->GetBitmap();
    BitmapData data{};
    if (picture && SUCCEEDED(picture->LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &data))) {
        // Held over the whole picture, so the window shows the primary before or after a Blt's
        // copy, not halfway through it.
        std::lock_guard pixelsHeld(primary.PixelsLock());
        for (unsigned row = 0; row < data.Height; ++row) {
            auto* target = reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(data.Scan0)
                                                            + static_cast<std::ptrdiff_t>(row) * data.Stride);
            const LONG y = place.top + static_cast<LONG>(row);
            // Alpha is forced to opaque. Where the window reaches beyond the primary and no
            // overlay covers it, PixelHeld's 0 comes out as black.
            for (unsigned column = 0; column < data.Width; ++column)
                target[column] = 0xFF000000u | ShownLocked(primary, place.left + static_cast<LONG>(column), y);
        }
        picture->UnlockBits(&data);
    }
    // Also reached when the bitmap could not be locked, so the DC is given back whenever GetDC
    // succeeded.
    ReleaseDC(window_, dc);
}

SimulatedDirectDraw::SimulatedDirectDraw(DWORD width, DWORD height, DWORD bitCount, DWORD colourKey)
        : screen_(std::make_shared<SimulatedScreen>())
{
    // Any other depth leaves primary_ empty. The methods that work on the primary then do nothing
    // or return 0, while CreateSurface does not depend on it.
    if (IsSurfaceBitCount(bitCount))
        primary_ = MakeComObject<SimulatedSurface>(width, height, bitCount, DDSCAPS_PRIMARYSURFACE, colourKey, screen_);
}

HRESULT SimulatedDirectDraw::SetCooperativeLevel(HWND window, DWORD flags)
{
    if (flags != DDSCL_NORMAL)
        return DDERR_INVALIDPARAMS;
    // The constructor makes the primary as a SimulatedSurface, which is what permits this cast and
    // the ones below.
    if (primary_)
        screen_->SetWindow(window, *static_cast<SimulatedSurface*>(primary_.Get()));
    return S_OK;
}

void SimulatedDirectDraw::ShowOverlay(const RECT& place, std::vector<std::uint32_t> pixels, bool keyed)
{
    if (primary_)
        screen_->ShowOverlay(place, std::move(pixels), keyed, *static_cast<SimulatedSurface*>(primary_.Get()));
}

void SimulatedDirectDraw::HideOverlay()
{
    if (primary_)
        screen_->HideOverlay(*static_cast<SimulatedSurface*>(primary_.Get()));
}

void SimulatedDirectDraw::SetOverlayColourControls(const PictureControls& controls)
{
    if (primary_)
        screen_->SetColourControls(controls, *static_cast<SimulatedSurface*>(primary_.Get()));
}

DWORD SimulatedDirectDraw::ShownPixel(LONG x, LONG y) const
{
    return primary_ ? screen_->Shown(*static_cast<const SimulatedSurface*>(primary_.Get()), x, y) : 0;
}

HRESULT SimulatedDirectDraw::CreateSurface(DDSURFACEDESC* description, IDirectDrawSurface** surface, IUnknown* outer)
{
    if (!surface)
        return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    if (!description || outer != nullptr)
        return DDERR_INVALIDPARAMS;
    const DWORD needed = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    const DDPIXELFORMAT& format = description->ddpfPixelFormat;
    if ((description->dwFlags & needed) != needed || description->dwWidth == 0 || description->dwHeight == 0)
        return DDERR_INVALIDPARAMS;
    // The depth is checked because the surface code works in whole bytes a pixel and copies at
    // most four into a DWORD.
    if ((format.dwFlags & DDPF_RGB) == 0 || !IsSurfaceBitCount(format.dwRGBBitCount))
        return DDERR_INVALIDPIXELFORMAT;
    // Tested after the arguments, so a bad description still gets its own error while creation is
    // set to fail.
    if (failCreation_)
        return E_OUTOFMEMORY;
    const DWORD caps = (description->dwFlags & DDSD_CAPS) != 0 ? description->ddsCaps.dwCaps : DDSCAPS_OFFSCREENPLAIN;
    // No screen is passed, so locking or blitting to this surface repaints nothing. Its colour key
    // starts at 0.
    ComPtr<IDirectDrawSurface> made =
        MakeComObject<SimulatedSurface>(description->dwWidth, description->dwHeight, format.dwRGBBitCount, caps, 0);
    if (!made)
        return E_OUTOFMEMORY;
    // Counts successful creations only; Detach then hands the reference to the caller.
    ++surfacesCreated_;
    *surface = made.Detach();
    return S_OK;
}

void SimulatedDirectDraw::SetPrimaryColourKey(DWORD colourKey)
{
    // Stores the key without painting; the next paint or ShownPixel compares against it.
    if (primary_)
        static_cast<SimulatedSurface*>(primary_.Get())->SetColourKey(colourKey);
}

DWORD SimulatedDirectDraw::PrimaryPixel(LONG x, LONG y) const
{
    // Gives the primary's raw value in its own depth, without the overlay, where ShownPixel gives
    // the colour on the screen.
    return primary_ ? static_cast<const SimulatedSurface*>(primary_.Get())->Pixel(x, y) : 0;
}
