#pragma once
// Where an image or text layer sits in its control: edges in raster pixels, each
// measured from the near or the far side of the parent by its anchor flag, and the
// size in output pixels that the layer's pictures are drawn at.
#include "platform/com/HResult.h"

struct LayerRect {
    // Anchor flags: bit 0 left from the right side, bit 1 right from the left side,
    // bit 2 top from the bottom, bit 3 bottom from the top.
    void Anchor(LONG parentWidth, LONG parentHeight, LONG left, LONG right, LONG top, LONG bottom, DWORD flags,
                LONG rasterWidth, LONG rasterHeight, LONG outputWidth, LONG outputHeight);
    bool Empty() const { return Left >= Right || Top >= Bottom; }

    LONG Left = 0;
    LONG Top = 0;
    LONG Right = 0;
    LONG Bottom = 0;
    // Output pixels, rounded up and at least 1; 0 while the rectangle is empty.
    LONG Width = 0;
    LONG Height = 0;
};
