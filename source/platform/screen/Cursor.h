#pragma once
// The mouse pointer, over SDL's mouse. Without running video the display count is
// still kept and the position is (0, 0).
#include "platform/window/WindowTypes.h"

// Raises or lowers the display count and returns it; the pointer shows while it is 0
// or more.
int ShowCursor(BOOL show);
// Screen coordinates.
BOOL SetCursorPos(int x, int y);
BOOL GetCursorPos(POINT* point);
