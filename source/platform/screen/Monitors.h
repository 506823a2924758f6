#pragma once
// Monitors are SDL's displays; the virtual screen is their union. Without running
// video there are no monitors: the calls answer null or 0.
#include "platform/window/ScreenTypes.h"

// The monitor of SDL's display number (an adapter of the Direct3D layer).
HMONITOR MonitorOfDisplay(int display);
// The monitor that holds most of the window; when none holds any of it, by the flags:
// null, the primary or the nearest.
HMONITOR MonitorFromWindow(HWND window, DWORD flags);
// FALSE for an unknown monitor or a structure whose cbSize is not MONITORINFO's.
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);
// The screen rectangle of the monitor nearest the window when its information can be
// read; otherwise the primary screen's size at the origin (empty without video).
RECT GetWindowMonitorRect(HWND window);
// The screen (the primary monitor), the virtual screen and the monitor count; 0 for
// any other index.
int GetSystemMetrics(int index);
