#pragma once
// Where the host window goes and how big it may be: the saved placement clamped into
// the virtual screen, or at the first start full screen on the primary monitor over a
// 640 x 480 client centred on it, and the client sizes the user may drag it to
// (640 x 480 up to 1024 x 768).
#include "Lumaro/settings/MainSettings.h"
#include "platform/window/ScreenTypes.h"

// Whether a placement was saved: none before the first start has ended.
bool HasSavedPlacement(const Settings::MainRecord& settings);
// Whether the program starts full screen: as it ended ("WindowF"), and at the first
// start, since it is made for a television.
bool StartsFullScreen(const Settings::MainRecord& settings);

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
// The primary monitor's rectangle, or a 640 x 480 rectangle at the origin without monitors.
RECT PrimaryMonitorRect();
// The union of the monitors; empty without them.
RECT VirtualScreenRect();
