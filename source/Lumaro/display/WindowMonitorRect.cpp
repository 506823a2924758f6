/*
 * Starts from the primary screen's size and replaces it with the nearest monitor's full rectangle,
 * taskbar included, when Windows can describe that monitor.
 */
#include "Lumaro/display/WindowMonitorRect.h"

#include "platform/screen/Monitors.h"

RECT GetWindowMonitorRect(HWND window)
{
    RECT rect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    MONITORINFO info{};
    info.cbSize = sizeof info;
    const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    if (monitor != nullptr && GetMonitorInfoW(monitor, &info))
        rect = info.rcMonitor;
    return rect;
}
