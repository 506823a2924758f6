#pragma once
// Where a window is and how it is shown. Windows have no non-client area, so the
// window and client rectangles have the same size. Calls that move a window send its
// WM_MOVE and WM_SIZE at once and must come from the window's own thread (another
// gets ERROR_ACCESS_DENIED); the rectangles may be read from any thread.
#include "platform/window/ScreenTypes.h"

// Screen coordinates.
BOOL GetWindowRect(HWND window, RECT* rect);
// Always (0, 0, width, height).
BOOL GetClientRect(HWND window, RECT* rect);
// Coordinates relative to the parent's client area for a child, the screen otherwise.
// HWND_TOPMOST and HWND_NOTOPMOST set and clear WS_EX_TOPMOST (the SDL window's
// always-on-top); other z-order requests change nothing. SWP_SHOWWINDOW and
// SWP_HIDEWINDOW show and hide the window.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// showCmd is SW_SHOWNORMAL, SW_SHOWMINIMIZED or SW_SHOWMAXIMIZED; the normal rectangle
// is the one the window has, or returns to from maximised.
BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement);
BOOL IsIconic(HWND window);
