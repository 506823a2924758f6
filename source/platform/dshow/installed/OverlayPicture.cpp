#include "platform/dshow/installed/OverlayPicture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr DWORD kColourBits = 0xFFFFFF;

// a * b / c without overflow for picture and window sizes.
LONG ScaleLength(LONG a, LONG b, LONG c)
{
    return c > 0 ? static_cast<LONG>(static_cast<std::int64_t>(a) * b / c) : 0;
}

// A rectangle of width x height centred in the outer one.
RECT Centred(const RECT& outer, LONG width, LONG height)
{
    const LONG left = outer.left + (outer.right - outer.left - width) / 2;
    const LONG top = outer.top + (outer.bottom - outer.top - height) / 2;
    return RECT{left, top, left + width, top + height};
}

} // namespace

OverlayPlacement PlaceOverlay(const RECT& window, LONG width, LONG height, LONG aspectX, LONG aspectY,
                              AM_ASPECT_RATIO_MODE mode)
{
    OverlayPlacement placement{RECT{0, 0, width, height}, window};
    const LONG windowWidth = window.right - window.left;
    const LONG windowHeight = window.bottom - window.top;
    if (aspectX <= 0 || aspectY <= 0 || windowWidth <= 0 || windowHeight <= 0)
        return placement;
    // Whether the window is wider than the picture's shape.
    const bool wider =
        static_cast<std::int64_t>(windowWidth) * aspectY > static_cast<std::int64_t>(windowHeight) * aspectX;
    if (mode == AM_ARMODE_LETTER_BOX) {
        if (wider)
            placement.destination = Centred(window, ScaleLength(windowHeight, aspectX, aspectY), windowHeight);
        else
            placement.destination = Centred(window, windowWidth, ScaleLength(windowWidth, aspectY, aspectX));
    } else if (mode == AM_ARMODE_CROP) {
        const RECT whole{0, 0, width, height};
        if (wider)
            placement.source =
                Centred(whole, width, ScaleLength(height, aspectX * windowHeight, aspectY * windowWidth));
        else
            placement.source =
                Centred(whole, ScaleLength(width, aspectY * windowWidth, aspectX * windowHeight), height);
    }
    return placement;
}

bool DrawOverlayPicture(const BITMAPINFOHEADER& header, const BYTE* sample, size_t length,
                        const OverlayPlacement& placement, const DDSURFACEDESC& surface, std::optional<DWORD> colourKey)
{
    const LONG width = header.biWidth;
    const LONG height = std::labs(static_cast<long>(header.biHeight));
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    if (!sample || width <= 0 || length < rowBytes * static_cast<size_t>(height) || !surface.lpSurface
        || surface.ddpfPixelFormat.dwRGBBitCount != 32)
        return false;
    const RECT& from = placement.source;
    const RECT& to = placement.destination;
    const LONG fromWidth = from.right - from.left;
    const LONG fromHeight = from.bottom - from.top;
    const LONG toWidth = to.right - to.left;
    const LONG toHeight = to.bottom - to.top;
    if (fromWidth <= 0 || fromHeight <= 0 || toWidth <= 0 || toHeight <= 0)
        return true;
    const bool bottomUp = header.biHeight > 0;
    const LONG firstRow = std::max<LONG>(to.top, 0);
    const LONG endRow = std::min<LONG>(to.bottom, static_cast<LONG>(surface.dwHeight));
    const LONG firstColumn = std::max<LONG>(to.left, 0);
    const LONG endColumn = std::min<LONG>(to.right, static_cast<LONG>(surface.dwWidth));
    for (LONG y = firstRow; y < endRow; ++y) {
        const LONG pictureRow =
            std::clamp<LONG>(from.top + ScaleLength(y - to.top, fromHeight, toHeight), 0, height - 1);
        const BYTE* row = sample + rowBytes * static_cast<size_t>(bottomUp ? height - 1 - pictureRow : pictureRow);
        auto* target = static_cast<BYTE*>(surface.lpSurface) + static_cast<std::ptrdiff_t>(y) * surface.lPitch;
        for (LONG x = firstColumn; x < endColumn; ++x) {
            DWORD pixel = 0;
            std::memcpy(&pixel, target + x * 4, 4);
            if (colourKey && (pixel & kColourBits) != (*colourKey & kColourBits))
                continue;
            const LONG pictureColumn =
                std::clamp<LONG>(from.left + ScaleLength(x - to.left, fromWidth, toWidth), 0, width - 1);
            DWORD colour = 0;
            std::memcpy(&colour, row + static_cast<size_t>(pictureColumn) * 4, 4);
            colour &= kColourBits;
            std::memcpy(target + x * 4, &colour, 4);
        }
    }
    return true;
}
