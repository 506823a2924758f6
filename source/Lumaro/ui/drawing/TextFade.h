#pragma once
// The brush that fades a text out where it overflows its box: opaque in the middle,
// falling along a fixed curve to transparent over about one character at each edge
// where text is hidden (a character's height for the top and bottom, one and a half
// characters' width for the left and right).
#include "platform/gfx/Brush.h"

#include <cstdint>
#include <memory>

// A top or bottom fade makes a vertical gradient, else a left or right fade a
// horizontal one; without any fade the brush is solid in the colour. The curve's
// positions are kept in order, so a side without a fade stays opaque even when the
// fading side reaches past the middle.
std::unique_ptr<Brush> MakeFadeBrush(std::uint32_t argb, float width, float height, bool fadeLeft, bool fadeRight,
                                     bool fadeTop, bool fadeBottom, float charWidth, float charHeight);
