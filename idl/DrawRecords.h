#pragma once
// What controls hand the engine's drawing service: one picture of a list drawn at once
// and the rectangle an image is placed in with its offsets, anchors and clip.
#include "platform/com/HResult.h"

struct ImageDefinition;
struct ImageResource;
struct IEffectStack;

// Definitions a and b (b may be null) drawn into the raster rectangle; z is the depth of
// the vertices and the clip (raster pixels) cuts what is drawn.
struct DrawImageItem {
    const ImageDefinition* a = nullptr;
    const ImageDefinition* b = nullptr;
    LONG x = 0;
    LONG y = 0;
    LONG width = 0;
    LONG height = 0;
    LONG z = 0;
    LONG clipX = 0;
    LONG clipY = 0;
    LONG clipWidth = 0;
    LONG clipHeight = 0;
};

// An image (a, else b) placed inside the raster rectangle. Each edge is measured from
// the near side of the rectangle, or from the far side when its anchor bit is set: bit 0
// left from the right edge, bit 1 right from the left edge, bit 2 top from the bottom
// edge, bit 3 bottom from the top edge. The extra margins narrow the result; with
// keepAspect the picture keeps its proportions, centred.
struct DrawImageRect {
    const ImageResource* a = nullptr;
    const ImageResource* b = nullptr;
    LONG x = 0;
    LONG y = 0;
    LONG width = 0;
    LONG height = 0;
    LONG unused = 0;
    LONG left = 0;
    LONG right = 0;
    LONG top = 0;
    LONG bottom = 0;
    DWORD anchors = 0;
    LONG extraLeft = 0;
    LONG extraRight = 0;
    LONG extraTop = 0;
    LONG extraBottom = 0;
    BOOL keepAspect = FALSE;
    LONG clipX = 0;
    LONG clipY = 0;
    LONG clipWidth = 0;
    LONG clipHeight = 0;
    IEffectStack* effects = nullptr;
};

struct ThemeFont;

// A text laid out with the style in the box whose edges are measured (as those of
// DrawImageRect) inside a parent of boxWidth x boxHeight, then drawn with the box moved
// by (x, y); raster pixels. key selects the style's second colour set as a text layer's.
// A range (first, count) shows only those characters where the whole text lays them out;
// (0, -1) shows the whole text.
struct TextDrawRequest {
    const wchar_t* text = nullptr;
    const ThemeFont* style = nullptr;
    LONG x = 0;
    LONG y = 0;
    LONG z = 0;
    LONG boxWidth = 0;
    LONG boxHeight = 0;
    LONG left = 0;
    LONG right = 0;
    LONG top = 0;
    LONG bottom = 0;
    DWORD anchors = 0;
    LONG key = 0;
    LONG rangeFirst = 0;
    LONG rangeCount = -1;
    IEffectStack* effects = nullptr;
};
