#pragma once
// How the Overlay Mixer puts a frame on the primary surface: where the picture goes in
// the video window as the aspect-ratio mode says, and the drawing itself, which scales
// the picture there and changes only the pixels that hold the colour key.
#include "platform/d3d/DirectDraw.h"
#include "platform/dshow/core/OverlayMixerInterfaces.h"
#include "platform/gfx/BitmapInfo.h"

#include <cstddef>
#include <optional>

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

// Scales the placement's part of the RGB32 picture (the header's size and row order, the
// sample's `length` bytes) onto the locked 32-bit surface, cut to the surface. Only pixels
// that hold the colour key (0xRRGGBB) change; every one does without a key. false,
// drawing nothing, when the sample is shorter than the picture or the surface is not one
// of 32 bits.
bool DrawOverlayPicture(const BITMAPINFOHEADER& header, const BYTE* sample, size_t length,
                        const OverlayPlacement& placement, const DDSURFACEDESC& surface,
                        std::optional<DWORD> colourKey);
