#pragma once
// The reference positions of a rectangle: 0 top-left, 1 top-right, 2 top-centre,
// 3 bottom-left, 4 bottom-right, 5 bottom-centre, 6 right-middle, 7 left-middle,
// 8 centre; halves are rounded toward zero.
#include "platform/com/HResult.h"

// Writes the point of that anchor; false (writing the top-left corner) for an anchor
// outside 0 to 8.
bool AnchorPoint(LONG anchor, LONG left, LONG top, LONG width, LONG height, LONG* x, LONG* y);
