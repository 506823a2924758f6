/*
 * Works out where the host window stands at start, while it is being resized and when its place is
 * saved. PlaceWindow uses the stored rectangle, clamped to the virtual screen, or else a centred
 * 640x480 one, and keeps the result in normalRect_. SaveNormalRect refreshes that field from the
 * live window, and SavePlacement writes it to the settings, so the windowed position outlives a
 * full-screen session. The free functions handle plain rectangles and leave the window itself
 * alone.
 */
#include "Lumaro/shell/HostWindowPlacement.h"

#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/shell/HostWindow.h"
#include "idl/FullScreenFrameInterface.h"
#include "platform/screen/Monitors.h"
#include "platform/window/WindowPosition.h"

#include <algorithm>

namespace {

constexpr LONG MinClientWidth = 640;
constexpr LONG MinClientHeight = 480;
constexpr LONG MaxClientWidth = 1024;
constexpr LONG MaxClientHeight = 768;

// Moves a span of the given length into [low, high): back from the high edge first,
// then never below the low one.
LONG ClampedStart(LONG start, LONG length, LONG low, LONG high)
{
    // On a screen from 0 to 1920, a length of 800 at 1500 would end at 2300, so it starts at 1120.
    // A length of 2500 gives -580, then 0, and runs past the high edge: the low edge wins.
    if (start + length > high)
        start = high - length;
    return std::max(start, low);
}

}

bool HasSavedPlacement(const Settings::MainRecord& settings)
{
    // A width or height of 0 stands for nothing saved. The position is no test, since 0, 0 is a
    // valid one.
    return settings.windowW != 0 && settings.windowH != 0;
}

bool StartsFullScreen(const Settings::MainRecord& settings)
{
    // With nothing saved, as on a first start, the window opens full screen.
    return settings.windowF != 0 || !HasSavedPlacement(settings);
}

RECT ClampedPlacement(LONG x, LONG y, LONG width, LONG height, const RECT& virtualScreen)
{
    x = ClampedStart(x, width, virtualScreen.left, virtualScreen.right);
    y = ClampedStart(y, height, virtualScreen.top, virtualScreen.bottom);
    return {x, y, x + width, y + height};
}

RECT CentredStartRect(const RECT& monitor)
{
    // On a 1920x1080 monitor at 0, 0 this gives x = 640 and y = 300. Adding the monitor's own
    // origin keeps the window on that monitor.
    const LONG x = monitor.left + (monitor.right - monitor.left - MinClientWidth) / 2;
    const LONG y = monitor.top + (monitor.bottom - monitor.top - MinClientHeight) / 2;
    return {x, y, x + MinClientWidth, y + MinClientHeight};
}

void CorrectSizingRect(WPARAM edge, RECT* rect)
{
    const LONG width = std::clamp(rect->right - rect->left, MinClientWidth, MaxClientWidth);
    const LONG height = std::clamp(rect->bottom - rect->top, MinClientHeight, MaxClientHeight);
    // The edge being dragged gives way and the opposite one stays put. Dragging the left edge to
    // 500 with the right at 1000 gives a width of 640, so left becomes 360.
    if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT)
        rect->left = rect->right - width;
    else
        rect->right = rect->left + width;
    if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
        rect->top = rect->bottom - height;
    else
        rect->bottom = rect->top + height;
}

namespace {

RECT MonitorRectOr640x480(HMONITOR monitor)
{
    MONITORINFO info{};
    // GetMonitorInfoW fails unless the structure's size is filled in first.
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(monitor, &info))
        return info.rcMonitor;
    return {0, 0, MinClientWidth, MinClientHeight};
}

}

RECT MonitorRectOfWindow(HWND window)
{
    return MonitorRectOr640x480(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
}

RECT PrimaryMonitorRect()
{
    return MonitorRectOr640x480(MonitorOfDisplay(0));
}

RECT VirtualScreenRect()
{
    // The origin can be negative, when a monitor lies left of or above the primary one.
    const LONG x = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const LONG y = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return {x, y, x + GetSystemMetrics(SM_CXVIRTUALSCREEN), y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

void HostWindow::PlaceWindow(const RECT& monitor, bool fullScreen, LONG* frameWidth, LONG* frameHeight)
{
    const Settings::MainRecord& settings = Settings::MainProcessRecord();
    RECT placed{};
    const RECT screen = VirtualScreenRect();
    if (HasSavedPlacement(settings)) {
        placed = {settings.windowX, settings.windowY, settings.windowX + static_cast<LONG>(settings.windowW),
                  settings.windowY + static_cast<LONG>(settings.windowH)};
        // Without monitors there is nothing to clamp into.
        if (screen.right > screen.left && screen.bottom > screen.top)
            placed = ClampedPlacement(placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
                                      screen);
    } else {
        placed = CentredStartRect(monitor);
    }
    // The windowed rectangle is applied even when starting full screen, so there is a normal place
    // to return to. Only the reported frame size differs.
    SetWindowPos(window_, nullptr, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    normalRect_ = placed;
    if (fullScreen) {
        *frameWidth = monitor.right - monitor.left;
        *frameHeight = monitor.bottom - monitor.top;
    } else {
        // Measured after the window has been placed. A client rectangle starts at 0, 0, so its
        // right and bottom are the width and height.
        RECT client{};
        GetClientRect(window_, &client);
        *frameWidth = client.right;
        *frameHeight = client.bottom;
    }
}

void HostWindow::SaveNormalRect()
{
    RECT rect{};
    // If the call fails, the last known rectangle is kept.
    if (GetWindowRect(window_, &rect))
        normalRect_ = rect;
}

void HostWindow::SavePlacement()
{
    Settings::MainRecord& settings = Settings::MainProcessRecord();
    // Taken from normalRect_, not from the live window, which may be full screen or minimised now.
    // The caller must make sure that there is a frame, since it is used below without a test.
    settings.windowX = normalRect_.left;
    settings.windowY = normalRect_.top;
    settings.windowW = static_cast<DWORD>(normalRect_.right - normalRect_.left);
    settings.windowH = static_cast<DWORD>(normalRect_.bottom - normalRect_.top);
    settings.windowF = IsFullScreen() ? 1 : 0;
    Settings::SaveWindowPlacement(settings);
    // Starts from the stored values, which stay as they are unless the frame reports its own
    // placement successfully.
    LONG x = settings.transporterX;
    LONG y = settings.transporterY;
    DWORD snap = settings.transporterSnap;
    DWORD hidden = settings.transporterHidden;
    if (SUCCEEDED(frame_->GetTransporterPlacement(&x, &y, &snap, &hidden))) {
        settings.transporterX = x;
        settings.transporterY = y;
        settings.transporterSnap = snap;
        settings.transporterHidden = hidden;
        Settings::SaveTransporterPlacement(settings);
    }
}
