/*
 * Answers monitor questions from SDL's display list, where a monitor handle is just the display
 * number plus one and owns nothing. MonitorFromWindow picks a display by overlap and then by
 * distance, GetMonitorInfoW turns the handle back into a number and reads its bounds, and
 * GetWindowMonitorRect chains the two. Each query takes VideoLock itself and holds it over its SDL
 * reads; DisplayBounds takes no lock and relies on its caller for that.
 */
#include "platform/screen/Monitors.h"

#include "platform/kernel/LastError.h"
#include "platform/screen/VideoSession.h"
#include "platform/window/WindowGeometry.h"

#include <SDL.h>

#include <algorithm>
#include <optional>

HMONITOR MonitorOfDisplay(int display)
{
    // The added one keeps display 0 from becoming a null handle; GetMonitorInfoW subtracts it
    // again.
    return reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(display) + 1);
}

namespace {

std::optional<SDL_Rect> DisplayBounds(int display)
{
    SDL_Rect bounds;
    if (!IsVideoRunning() || SDL_GetDisplayBounds(display, &bounds) != 0)
        return std::nullopt;
    return bounds;
}

long long OverlapArea(const RECT& rect, const SDL_Rect& bounds)
{
    // A window from 100 to 500 on a display from 0 to 300 gives 300 - 100 = 200. Without overlap
    // the result is zero or negative, and both sides are checked because two negatives would
    // multiply to a positive area.
    const long long width =
        std::min<long long>(rect.right, bounds.x + bounds.w) - std::max<long long>(rect.left, bounds.x);
    const long long height =
        std::min<long long>(rect.bottom, bounds.y + bounds.h) - std::max<long long>(rect.top, bounds.y);
    return width > 0 && height > 0 ? width * height : 0;
}

// How far the rectangle's centre lies from the display, squared.
long long DistanceSquared(const RECT& rect, const SDL_Rect& bounds)
{
    const long long x = (static_cast<long long>(rect.left) + rect.right) / 2;
    const long long y = (static_cast<long long>(rect.top) + rect.bottom) / 2;
    // Zero when the centre is within the display on this axis. On a display from 0 with width 1920
    // the last column is 1919, so a centre at 2000 is 81 away.
    const long long dx = std::max<long long>({bounds.x - x, 0, x - (bounds.x + bounds.w - 1)});
    const long long dy = std::max<long long>({bounds.y - y, 0, y - (bounds.y + bounds.h - 1)});
    return dx * dx + dy * dy;
}

RECT ToRect(const SDL_Rect& bounds)
{
    return RECT{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
}

}

HMONITOR MonitorFromWindow(HWND handle, DWORD flags)
{
    const std::shared_ptr<WindowRecord> window = FindWindowRecord(handle);
    if (!window)
        return nullptr;
    std::lock_guard guard(VideoLock());
    if (!IsVideoRunning())
        return nullptr;
    const RECT rect = ScreenRectOf(*window);
    const int displays = SDL_GetNumVideoDisplays();
    int most = -1;
    long long mostArea = 0;
    int nearest = -1;
    long long nearestDistance = 0;
    for (int display = 0; display < displays; ++display) {
        const std::optional<SDL_Rect> bounds = DisplayBounds(display);
        if (!bounds)
            continue;
        // Only a strictly larger area replaces the choice: on a tie the lower display number
        // stays, and a display without overlap is never taken.
        if (const long long area = OverlapArea(rect, *bounds); area > mostArea) {
            most = display;
            mostArea = area;
        }
        if (const long long distance = DistanceSquared(rect, *bounds); nearest < 0 || distance < nearestDistance) {
            nearest = display;
            nearestDistance = distance;
        }
    }
    // The flags matter only from here on, when no display overlaps the window.
    if (most >= 0)
        return MonitorOfDisplay(most);
    if (flags == MONITOR_DEFAULTTONEAREST && nearest >= 0)
        return MonitorOfDisplay(nearest);
    if (flags == MONITOR_DEFAULTTOPRIMARY && displays > 0)
        return MonitorOfDisplay(0);
    return nullptr;
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info)
{
    if (info == nullptr || info->cbSize != sizeof(MONITORINFO) || monitor == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int display = static_cast<int>(reinterpret_cast<std::uintptr_t>(monitor) - 1);
    std::lock_guard guard(VideoLock());
    const std::optional<SDL_Rect> bounds = DisplayBounds(display);
    SDL_Rect usable;
    // Both rectangles are read before info is written, so a failure leaves the caller's structure
    // as it was. A handle whose display has gone fails here as well.
    if (!bounds || SDL_GetDisplayUsableBounds(display, &usable) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->rcMonitor = ToRect(*bounds);
    info->rcWork = ToRect(usable);
    info->dwFlags = display == 0 ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

int GetSystemMetrics(int index)
{
    std::lock_guard guard(VideoLock());
    if (!IsVideoRunning())
        return 0;
    const int displays = SDL_GetNumVideoDisplays();
    // SDL reports an error as a negative count, which becomes 0.
    if (index == SM_CMONITORS)
        return std::max(displays, 0);
    if (index == SM_CXSCREEN || index == SM_CYSCREEN) {
        const std::optional<SDL_Rect> primary = DisplayBounds(0);
        return !primary ? 0 : index == SM_CXSCREEN ? primary->w : primary->h;
    }
    // The range test relies on the four virtual screen indexes being consecutive, which also
    // leaves only SM_CYVIRTUALSCREEN for the default case below.
    if (index < SM_XVIRTUALSCREEN || index > SM_CYVIRTUALSCREEN)
        return 0;
    // Starts empty rather than as a zero rectangle, which would pull the origin into the union.
    // Displays spanning -1280 to 0 and 0 to 1920 give a left of -1280 and a width of 3200.
    std::optional<RECT> all;
    for (int display = 0; display < displays; ++display) {
        if (const std::optional<SDL_Rect> bounds = DisplayBounds(display)) {
            const RECT rect = ToRect(*bounds);
            all = !all ? rect
                       : RECT{std::min(all->left, rect.left), std::min(all->top, rect.top),
                              std::max(all->right, rect.right), std::max(all->bottom, rect.bottom)};
        }
    }
    if (!all)
        return 0;
    switch (index) {
    case SM_XVIRTUALSCREEN:
        return all->left;
    case SM_YVIRTUALSCREEN:
        return all->top;
    case SM_CXVIRTUALSCREEN:
        return all->right - all->left;
    default:
        return all->bottom - all->top;
    }
}

RECT GetWindowMonitorRect(HWND window)
{
    // The fallback is filled in first and stays when either call below fails; the lock is released
    // between them, so a display can go after its handle was found.
    RECT rect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    MONITORINFO info{};
    info.cbSize = sizeof info;
    const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    if (monitor != nullptr && GetMonitorInfoW(monitor, &info))
        rect = info.rcMonitor;
    return rect;
}
