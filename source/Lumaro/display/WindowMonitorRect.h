#pragma once
// The screen rectangle of the monitor that holds a window.
#include "platform/window/ScreenTypes.h"

// The monitor nearest the window when its information can be read; otherwise the
// primary screen's size at the origin (empty without video).
RECT GetWindowMonitorRect(HWND window);
