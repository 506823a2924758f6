#pragma once
// The encoder's forward 8 x 8 DCT: the orthonormal DCT-II in fixed point after Intel's
// AP-922 (a column pass of tangent rotations in saturating 16-bit arithmetic, then a
// row pass with a coefficient table that undoes the column pass's scale per row). A
// flat block of value v gives a DC of 8v and no AC.
#include <cstdint>

// In place on 64 values in raster order.
void ForwardDct8x8(std::int16_t* block);
