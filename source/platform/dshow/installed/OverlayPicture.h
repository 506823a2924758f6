#pragma once
// How the Overlay Mixer puts a frame on the screen: where the picture goes in the video
// window as the aspect-ratio mode says, and the overlay picture, the frame scaled to
// that place.
#include "platform/d3d/DirectDraw.h"
#include "platform/dshow/core/OverlayMixerInterfaces.h"
#include "platform/gfx/BitmapInfo.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct OverlayPlacement {
    // The part of the picture shown, in picture pixels.
    RECT source;
    // Where it is drawn, in the primary surface's pixels.
    RECT destination;
};

// A picture of width x height pixels whose shape is aspectX:aspectY, in the window:
// stretched over it; letterboxed (the whole picture, its shape kept, centred); or cropped
// (filling the window, its shape kept, the middle of the picture shown).
OverlayPlacement PlaceOverlay(const RECT& window, LONG width, LONG height, LONG aspectX, LONG aspectY,
                              AM_ASPECT_RATIO_MODE mode);

// An overlay picture: where it lies on the screen and its 0xRRGGBB pixels, the top row
// first.
struct OverlayFrame {
    RECT place{};
    std::vector<std::uint32_t> pixels;
};

// Scales the placement's part of the RGB32 picture (the header's size and row order, the
// sample's `length` bytes) to the placement's destination cut to the screen (0, 0,
// screenWidth, screenHeight). false when the sample is shorter than the picture; an
// empty frame when nothing of it lies on the screen.
bool ScaleOverlayPicture(const BITMAPINFOHEADER& header, const BYTE* sample, size_t length,
                         const OverlayPlacement& placement, LONG screenWidth, LONG screenHeight, OverlayFrame* frame);
