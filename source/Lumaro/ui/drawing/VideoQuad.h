#pragma once
// The background quad the video mixer draws the theme's background picture with: four
// corners over the whole target, and the picture's texture range cropped so that it
// fills the target at its own aspect (never letterboxed).
#include "Lumaro/ui/drawing/ImageAtlas.h"
#include "platform/d3d/Direct3DDevice9.h"

// One vertex of a textured quad in back-buffer pixels: position, diffuse colour and
// one texture coordinate set (vertex format 0x142, 24 bytes).
struct VideoVertex {
    float x;
    float y;
    float z;
    D3DCOLOR colour;
    float u;
    float v;
};
static_assert(sizeof(VideoVertex) == 24);

constexpr DWORD VideoVertexFormat = 0x142;

// The quad of a picture of aspect (width over height) placed on an atlas page of
// pageWidth x pageHeight, over a target of width x height: corners top-left, top-right,
// bottom-left, bottom-right, z 1, opaque white. The side that overhangs the target
// loses equal strips of texture range at both ends.
void FillVideoQuad(const ImageAtlasPlace& place, LONG pageWidth, LONG pageHeight, float aspect, LONG width, LONG height,
                   VideoVertex quad[4]);
