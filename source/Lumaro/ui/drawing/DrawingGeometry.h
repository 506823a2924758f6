#pragma once
// The geometry the drawing code shares: the layer vertex, rectangle intersection and
// viewport clipping, the texel-to-pixel shift of the Direct3D mode, and the transforms
// that map output pixels onto a render target.
#include "platform/com/HResult.h"
#include "platform/d3dmath/D3DX9Math.h"
#include "platform/gfx/ImagingTypes.h"
#include "platform/window/WindowTypes.h"

#include <cstddef>
#include <cstdint>

// XYZ | DIFFUSE | TEX3. In the Direct3D mode a quad is four vertices (top-left,
// top-right, bottom-left, bottom-right) with normalised texture coordinates; in the GDI
// modes two (top-left, bottom-right) whose coordinates are pixels of the sources.
struct DrawVertex {
    float x = 0, y = 0, z = 0;
    std::uint32_t diffuse = 0;
    float tu0 = 0, tv0 = 0, tu1 = 0, tv1 = 0, tu2 = 0, tv2 = 0;
};
static_assert(sizeof(DrawVertex) == 40);

// The intersection of two rectangles (x, y, width, height); 0 when it is empty (a width
// or height of at most 2^-23), else 1.
int IntersectRectF(RectF* out, const RectF& a, const RectF& b);

// The nearest whole pixel, halves away from zero.
LONG NearestPixel(float value);

// Cuts the rectangle (x, y, width, height) to the viewport's; a width or height becomes
// negative when they do not meet.
void ClipToViewport(const RECT& viewport, LONG& x, LONG& y, LONG& width, LONG& height);

// In the Direct3D display mode only, moves every vertex by half a pixel up and left so
// that texels meet pixels.
void AlignVerticesToPixels(LONG displayMode, DrawVertex* vertices, size_t count);

struct RectTransform {
    D3DXMATRIX world;
    D3DXMATRIX view;
    D3DXMATRIX projection;
};

// The transforms that put the output space (outputWidth x outputHeight pixels) into
// the rectangle (x, y, width, height) under the parent world: world = scaling(width /
// outputWidth, height / outputHeight, 0.0015625) x translation(x, y, 0) x parent; the
// view looks from (0, 0, -1) at the origin; a perspective of 0.2 x 0.2 at 0.1 to 10000.
RectTransform SetRectTransform(const D3DXMATRIX& parent, float x, float y, float width, float height, LONG outputWidth,
                               LONG outputHeight);
