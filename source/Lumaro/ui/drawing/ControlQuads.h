#pragma once
// Cutting a theme image into textured quads for a target rectangle (single pictures,
// tiled or stretched; three slices across or down; nine slices), and turning quads into
// layer vertices with atlas texture coordinates, cropped by a clip rectangle.
#include "Lumaro/ui/drawing/DrawingGeometry.h"
#include "Lumaro/ui/drawing/ImageAtlas.h"

#include <vector>

// The drawing spaces the conversions go through: controls are placed in raster pixels,
// quads are in output pixels, and image definitions describe their slices for a design
// size scaled to the layout size.
struct DrawingScale {
    LONG rasterWidth = 640;
    LONG rasterHeight = 480;
    LONG outputWidth = 640;
    LONG outputHeight = 480;
    LONG layoutWidth = 640;
    LONG layoutHeight = 480;

    // round(v x output / raster), the product in floating point taken to single
    // precision and rounded to the nearest integer, ties to even.
    LONG ToOutputX(LONG v) const;
    LONG ToOutputY(LONG v) const;
    // round(layout x s / design x output / raster), left to right, rounded as above.
    LONG SliceX(LONG s, LONG designWidth) const;
    LONG SliceY(LONG s, LONG designHeight) const;
    // output / raster as a float; 1 while the raster has no size.
    float OutputPerRasterX() const;
    float OutputPerRasterY() const;
};

// How an image definition draws its picture.
struct SliceLayout {
    // 1 one picture, 2 left/middle/right, 3 top/middle/bottom, 4 nine slices.
    LONG drawMode = 1;
    // left, hcenter, right, top, vcenter, bottom, in picture pixels.
    LONG slices[6] = {};
    bool tileHorizontal = false;
    bool tileVertical = false;
    // The primary image's design size; 0 for 1600 x 1200.
    LONG designWidth = 0;
    LONG designHeight = 0;
};

struct ControlQuad {
    // The two images' places for the current display; either may be null.
    const ImageAtlasPlace* a = nullptr;
    const ImageAtlasPlace* b = nullptr;
    // The target in output pixels.
    LONG x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The part of the picture shown, as fractions of its width and height.
    float uMin = 0, vMin = 0, uMax = 1, vMax = 1;
};

// The quads of the primary image (a, or b when a is null) for the raster rectangle, in
// groups of up to nine (one per cell). Nothing for two null places.
std::vector<std::vector<ControlQuad>> BuildControlQuads(const SliceLayout& layout, const ImageAtlasPlace* a,
                                                        const ImageAtlasPlace* b, const DrawingScale& scale, LONG x,
                                                        LONG y, LONG width, LONG height);

// Appends the layer vertices of the quads cropped to the clip (output pixels: left,
// top, right, bottom): four a quad with normalised atlas coordinates in the Direct3D
// mode, two (top-left, bottom-right) with pixel coordinates in the others. A quad that
// lies wholly outside the clip adds nothing; a cropped one keeps the same part of its
// picture that it keeps of its area.
void AppendQuadVertices(const std::vector<ControlQuad>& quads, float z, const RECT& clip, LONG displayMode,
                        LONG pageWidth, LONG pageHeight, std::vector<DrawVertex>& vertices);
