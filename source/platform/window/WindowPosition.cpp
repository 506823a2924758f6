/*
 * Reads and changes where windows lie and how they are shown. The readers accept a window of any
 * thread and copy its state under stateLock. The writers insist on the owning thread, work out a
 * complete target rectangle and leave the move to PlaceWindow and the show state to ShowWindow,
 * which also send the messages.
 */
#include "platform/window/WindowPosition.h"

#include "platform/kernel/LastError.h"
#include "platform/window/Window.h"
#include "platform/window/WindowGeometry.h"

#include <algorithm>

BOOL GetWindowRect(HWND handle, RECT* rect)
{
    const std::shared_ptr<WindowRecord> window = FindWindowRecord(handle);
    if (!window || rect == nullptr)
        return FALSE;
    *rect = ScreenRectOf(*window);
    return TRUE;
}

BOOL GetClientRect(HWND handle, RECT* rect)
{
    const std::shared_ptr<WindowRecord> window = FindWindowRecord(handle);
    if (!window || rect == nullptr)
        return FALSE;
    std::lock_guard guard(window->stateLock);
    *rect = RECT{0, 0, window->width, window->height};
    return TRUE;
}

BOOL SetWindowPos(HWND handle, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    const std::shared_ptr<WindowRecord> window = FindOwnWindowRecord(handle);
    if (!window)
        return FALSE;
    // Starting from the present rectangle means that SWP_NOMOVE or SWP_NOSIZE simply leaves its
    // part as it is.
    RECT rect = KeptRect(*window);
    if ((flags & SWP_NOMOVE) == 0) {
        // The far edges shift by the same distance, so the size survives: {10, 10, 110, 60} moved
        // to x = 30 gets right = 130.
        rect.right += x - rect.left;
        rect.bottom += y - rect.top;
        rect.left = x;
        rect.top = y;
    }
    if ((flags & SWP_NOSIZE) == 0) {
        // Measured from the left and top set above, so the move has to come first. A negative size
        // counts as 0.
        rect.right = rect.left + std::max(width, 0);
        rect.bottom = rect.top + std::max(height, 0);
    }
    // Changes only the record; PlaceWindow applies it to the screen below, as it does the
    // visibility.
    if ((flags & SWP_NOZORDER) == 0 && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)) {
        std::lock_guard guard(window->stateLock);
        if (insertAfter == HWND_TOPMOST)
            window->exStyle |= WS_EX_TOPMOST;
        else
            window->exStyle &= ~WS_EX_TOPMOST;
    }
    if ((flags & SWP_SHOWWINDOW) != 0)
        window->visible = true;
    // Comes second, so hiding wins when both flags are given.
    if ((flags & SWP_HIDEWINDOW) != 0)
        window->visible = false;
    PlaceWindow(*window, rect);
    return TRUE;
}

BOOL GetWindowPlacement(HWND handle, WINDOWPLACEMENT* placement)
{
    const std::shared_ptr<WindowRecord> window = FindWindowRecord(handle);
    if (!window || placement == nullptr)
        return FALSE;
    // KeptRect takes stateLock itself, so it is called before the guard and not under it.
    const RECT kept = KeptRect(*window);
    std::lock_guard guard(window->stateLock);
    placement->flags = 0;
    placement->showCmd = static_cast<UINT>(window->showState);
    placement->ptMinPosition = POINT{-1, -1};
    placement->ptMaxPosition = POINT{-1, -1};
    // While maximised, the kept rectangle is the enlarged one, so the saved one is reported.
    placement->rcNormalPosition = window->showState == SW_SHOWMAXIMIZED ? window->normalRect : kept;
    return TRUE;
}

BOOL SetWindowPlacement(HWND handle, const WINDOWPLACEMENT* placement)
{
    const std::shared_ptr<WindowRecord> window = FindOwnWindowRecord(handle);
    if (!window || placement == nullptr)
        return FALSE;
    bool maximised = false;
    {
        std::lock_guard guard(window->stateLock);
        maximised = window->showState == SW_SHOWMAXIMIZED;
        window->normalRect = placement->rcNormalPosition;
    }
    // A maximised window only has its saved rectangle replaced and goes there when restored. Any
    // other moves now, before ShowWindow, which on maximising saves the current rectangle as the
    // one to return to.
    if (!maximised)
        PlaceWindow(*window, placement->rcNormalPosition);
    // The result is ignored because it tells the earlier visibility, not success.
    ShowWindow(handle, static_cast<int>(placement->showCmd));
    return TRUE;
}

BOOL IsIconic(HWND handle)
{
    const std::shared_ptr<WindowRecord> window = FindWindowRecord(handle);
    if (!window)
        return FALSE;
    std::lock_guard guard(window->stateLock);
    return window->showState == SW_SHOWMINIMIZED ? TRUE : FALSE;
}
