#pragma once
// Where the host window goes and how big it may be: the saved placement clamped into
// the virtual screen, or a 640 x 480 client centred on the monitor, and the client
// sizes the user may drag it to (640 x 480 up to 1024 x 768).
#include "platform/window/ScreenTypes.h"

// The rectangle of the saved placement (x, y, width, height) moved into the virtual
// screen: past the right or bottom edge it is moved back, then never left of or above it.
RECT ClampedPlacement(LONG x, LONG y, LONG width, LONG height, const RECT& virtualScreen);
// A 640 x 480 window centred on the monitor (integer halves).
RECT CentredStartRect(const RECT& monitor);
// Corrects a rectangle being dragged at the edge (WMSZ_*) so that the client stays
// between 640 x 480 and 1024 x 768: the dragged edges move, the others stay.
void CorrectSizingRect(WPARAM edge, RECT* rect);
// The rectangle of the monitor that holds most of the window (the nearest one), or a
// 640 x 480 rectangle at the origin without monitors.
RECT MonitorRectOfWindow(HWND window);
// The union of the monitors; empty without them.
RECT VirtualScreenRect();
