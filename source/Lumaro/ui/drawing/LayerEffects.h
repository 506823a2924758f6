#pragma once
// The colour effects of a layer and how the software (GDI) display modes apply them:
// a cross-fade of two pictures, a colour added, a saturation blended towards grey and a
// constant opacity. Pixels are premultiplied 0xAARRGGBB words, as surfaces hold them.
#include "Lumaro/ui/drawing/DibSurface.h"
#include "platform/window/WindowTypes.h"

#include <cstdint>
#include <vector>

struct LayerEffects {
    float colourAdd[3] = {0, 0, 0};
    float greyWeights[3] = {0.3f, 0.59f, 0.11f};
    float saturation[4] = {1, 1, 1, 1};
    float crossFade[4] = {1, 1, 1, 1};
    // The a component is the layer's opacity.
    float modulate[4] = {1, 1, 1, 1};

    bool operator==(const LayerEffects&) const = default;
    // Whether the overlay mode must combine pixels rather than copy them. Only the
    // alpha components of saturation, cross-fade and modulate act in the GDI modes.
    bool NeedsCombining() const;
};

// The width x height pixels at (x, y) of source0 (and source1, when given, at the same
// place) combined by the overlay mode's rules into scratch, premultiplied. scratch comes
// holding width x height pixels: the stretched highlight, or zeros. With a cross-fade
// alpha of 1 source0 is added to it with saturation, else the two sources are
// cross-faded (or source0 alone faded); then the colour is added and the saturation
// applied to the straight colour.
void CombineOverlayPixels(const LayerEffects& effects, const DibSurface& source0, const DibSurface* source1, int x,
                          int y, int width, int height, std::vector<std::uint32_t>& scratch);

// Blends the source rectangle (premultiplied pixels, stride in pixels) onto the target
// rectangle of the surface, stretched (nearest pixel) and weighted by the constant
// alpha (0..255); only the pixels inside the clip rectangle of the surface's context
// change. Nothing without a target or a source.
void AlphaBlendWithAlpha(std::uint8_t constantAlpha, DibSurface* target, const RECT& targetRect,
                         const std::uint32_t* source, int sourceStride, int sourceWidth, int sourceHeight);
