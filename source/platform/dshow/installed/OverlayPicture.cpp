/*
 * Computes where a picture goes on the screen and produces its pixels there. PlaceOverlay selects
 * a source part and a destination from the window, the aspect ratio and the mode;
 * ScaleOverlayPicture then walks the visible destination pixels and fetches the nearest earlier
 * source pixel for each, without blending. Both work on plain values and keep no state between
 * calls.
 */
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
    // The product is formed in 64 bits and the quotient truncated: 800 * 9 / 16 = 450. A divisor
    // of zero or less gives 0.
    return c > 0 ? static_cast<LONG>(static_cast<std::int64_t>(a) * b / c) : 0;
}

// A rectangle of width x height centred in the outer one.
RECT Centred(const RECT& outer, LONG width, LONG height)
{
    // An odd remainder leaves the extra pixel on the right: width 50 in 101 starts at 25 and
    // leaves 26.
    const LONG left = outer.left + (outer.right - outer.left - width) / 2;
    const LONG top = outer.top + (outer.bottom - outer.top - height) / 2;
    return RECT{left, top, left + width, top + height};
}

} // namespace

OverlayPlacement PlaceOverlay(const RECT& window, LONG width, LONG height, LONG aspectX, LONG aspectY,
                              AM_ASPECT_RATIO_MODE mode)
{
    // The whole picture stretched over the whole window is the answer for the remaining modes and
    // for an empty window or unknown aspect.
    OverlayPlacement placement{RECT{0, 0, width, height}, window};
    const LONG windowWidth = window.right - window.left;
    const LONG windowHeight = window.bottom - window.top;
    if (aspectX <= 0 || aspectY <= 0 || windowWidth <= 0 || windowHeight <= 0)
        return placement;
    // Whether the window is wider than the picture's shape.
    const bool wider =
        static_cast<std::int64_t>(windowWidth) * aspectY > static_cast<std::int64_t>(windowHeight) * aspectX;
    // Keeps the source whole and shrinks the destination. A 16:9 picture in an 800 x 600 window is
    // not the narrower shape, so it takes the full width and 450 rows, from 75 to 525.
    if (mode == AM_ARMODE_LETTER_BOX) {
        if (wider)
            placement.destination = Centred(window, ScaleLength(windowHeight, aspectX, aspectY), windowHeight);
        else
            placement.destination = Centred(window, windowWidth, ScaleLength(windowWidth, aspectY, aspectX));
    } else if (mode == AM_ARMODE_CROP) {
        // Keeps the destination whole and cuts the source. For 1280 x 720 at 16:9 in 800 x 600,
        // the kept width is 1280 * 7200 / 9600 = 960, columns 160 to 1120.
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

bool ScaleOverlayPicture(const BITMAPINFOHEADER& header, const BYTE* sample, size_t length,
                         const OverlayPlacement& placement, LONG screenWidth, LONG screenHeight, OverlayFrame* frame)
{
    *frame = OverlayFrame{};
    const LONG width = header.biWidth;
    const LONG height = std::labs(static_cast<long>(header.biHeight));
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // False means that the sample cannot hold the picture its header describes; this test keeps
    // the row reads below inside the buffer.
    if (!sample || width <= 0 || length < rowBytes * static_cast<size_t>(height))
        return false;
    const RECT& from = placement.source;
    const RECT& to = placement.destination;
    const LONG fromWidth = from.right - from.left;
    const LONG fromHeight = from.bottom - from.top;
    const LONG toWidth = to.right - to.left;
    const LONG toHeight = to.bottom - to.top;
    // Only the part on the screen is produced, in screen coordinates.
    const RECT place{std::max<LONG>(to.left, 0), std::max<LONG>(to.top, 0), std::min<LONG>(to.right, screenWidth),
                     std::min<LONG>(to.bottom, screenHeight)};
    // Nothing to draw is a success with an empty frame, unlike a sample that is too short.
    if (fromWidth <= 0 || fromHeight <= 0 || toWidth <= 0 || toHeight <= 0 || place.right <= place.left
        || place.bottom <= place.top)
        return true;
    frame->place = place;
    const LONG placeWidth = place.right - place.left;
    frame->pixels.resize(static_cast<size_t>(placeWidth) * static_cast<size_t>(place.bottom - place.top));
    // A positive height means that the bottom row comes first in memory: with 720 rows, picture
    // row 0 is stored as row 719.
    const bool bottomUp = header.biHeight > 0;
    std::uint32_t* target = frame->pixels.data();
    for (LONG y = place.top; y < place.bottom; ++y) {
        // Measured from the unclipped destination, so clipping cuts the picture instead of
        // squeezing it. With a left edge of -100 and 400 columns shown over 800, screen column 0
        // shows picture column 50.
        const LONG pictureRow =
            std::clamp<LONG>(from.top + ScaleLength(y - to.top, fromHeight, toHeight), 0, height - 1);
        const BYTE* row = sample + rowBytes * static_cast<size_t>(bottomUp ? height - 1 - pictureRow : pictureRow);
        for (LONG x = place.left; x < place.right; ++x, ++target) {
            const LONG pictureColumn =
                std::clamp<LONG>(from.left + ScaleLength(x - to.left, fromWidth, toWidth), 0, width - 1);
            // Copied as bytes, since the sample pointer need not be aligned for 32-bit reads; the
            // mask then clears the unused top byte.
            std::uint32_t colour = 0;
            std::memcpy(&colour, row + static_cast<size_t>(pictureColumn) * 4, 4);
            *target = colour & kColourBits;
        }
    }
    return true;
}
