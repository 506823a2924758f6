#include "platform/d3d/SimulatedDirectDraw.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

class SimulatedSurface final : public ComObject<IDirectDrawSurface> {
public:
    SimulatedSurface(DWORD width, DWORD height, DWORD bitCount, DWORD caps, DWORD colourKey)
            : width_(width),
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
        bool wasLocked = true;
        return locked_.compare_exchange_strong(wasLocked, false) ? S_OK : DDERR_INVALIDPARAMS;
    }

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
        for (LONG row = 0; row < height; ++row) {
            const LONG toY = destination->top + row;
            const LONG fromY = sourceRect->top + row;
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
        source->Unlock(nullptr);
        locked_ = false;
        return S_OK;
    }

    void SetColourKey(DWORD colourKey) { colourKey_ = colourKey; }

    DWORD Pixel(LONG x, LONG y) const
    {
        if (x < 0 || y < 0 || x >= static_cast<LONG>(width_) || y >= static_cast<LONG>(height_))
            return 0;
        const BYTE* pixel = bytes_.data() + y * pitch_ + x * (bitCount_ / 8);
        DWORD value = 0;
        std::memcpy(&value, pixel, bitCount_ / 8);
        return value;
    }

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

    const DWORD width_;
    const DWORD height_;
    const DWORD bitCount_;
    const DWORD caps_;
    std::atomic<DWORD> colourKey_;
    const DWORD pitch_;
    std::vector<BYTE> bytes_;
    std::atomic<bool> locked_{false};
};

bool IsSurfaceBitCount(DWORD bitCount)
{
    return bitCount == 16 || bitCount == 24 || bitCount == 32;
}

}

SimulatedDirectDraw::SimulatedDirectDraw(DWORD width, DWORD height, DWORD bitCount, DWORD colourKey)
{
    if (IsSurfaceBitCount(bitCount))
        primary_ = MakeComObject<SimulatedSurface>(width, height, bitCount, DDSCAPS_PRIMARYSURFACE, colourKey);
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
    if ((format.dwFlags & DDPF_RGB) == 0 || !IsSurfaceBitCount(format.dwRGBBitCount))
        return DDERR_INVALIDPIXELFORMAT;
    if (failCreation_)
        return E_OUTOFMEMORY;
    const DWORD caps = (description->dwFlags & DDSD_CAPS) != 0 ? description->ddsCaps.dwCaps : DDSCAPS_OFFSCREENPLAIN;
    ComPtr<IDirectDrawSurface> made =
        MakeComObject<SimulatedSurface>(description->dwWidth, description->dwHeight, format.dwRGBBitCount, caps, 0);
    if (!made)
        return E_OUTOFMEMORY;
    ++surfacesCreated_;
    *surface = made.Detach();
    return S_OK;
}

void SimulatedDirectDraw::SetPrimaryColourKey(DWORD colourKey)
{
    if (primary_)
        static_cast<SimulatedSurface*>(primary_.Get())->SetColourKey(colourKey);
}

DWORD SimulatedDirectDraw::PrimaryPixel(LONG x, LONG y) const
{
    return primary_ ? static_cast<const SimulatedSurface*>(primary_.Get())->Pixel(x, y) : 0;
}
