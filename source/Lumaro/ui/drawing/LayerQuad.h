#pragma once
// One textured quad of a layer cut to a clip rectangle: the part of the quad inside the
// clip keeps the same part of each texture rectangle.
#include "Lumaro/ui/drawing/DrawingGeometry.h"

#include <vector>

// The clip of a draw that is not clipped: origin and extent far beyond any screen.
constexpr LONG kNoClipOrigin = -16000;
constexpr LONG kNoClipExtent = 32000;

// A texture rectangle: left, top, right, bottom (normalised in the Direct3D mode,
// source pixels in the others).
struct TextureRange {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// Appends the quad (output pixels) cut to the clip (left, top, right, bottom): four
// vertices (top-left, top-right, bottom-left, bottom-right) in the Direct3D mode, two
// (top-left, bottom-right) in the others, with (tu0, tv0) from a and (tu1, tv1) from b.
// False, and nothing appended, for a quad without area or wholly outside the clip.
bool AppendCroppedQuad(float x0, float y0, float x1, float y1, const RECT& clip, const TextureRange& a,
                       const TextureRange& b, float z, LONG displayMode, std::vector<DrawVertex>& vertices);
