#pragma once
// Which window takes input: the foreground (active top-level) window, the window with
// the keyboard focus (it gets the wheel) and the window that captures the mouse.
#include "platform/window/WindowTypes.h"

// Activates the window's top-level window: raised on screen, and the focus moves into
// it (WM_KILLFOCUS to the old, WM_SETFOCUS to the new, both sent).
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
// Returns the window that had the focus; null takes it from every window.
HWND SetFocus(HWND window);
HWND GetFocus();
// Mouse messages go to the capture window, wherever the pointer is, until released.
// Returns the window that had it.
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();

// For the window layer itself: a window that goes loses focus, activation and capture.
void ForgetInputWindow(HWND window);
// The application gains or loses activation: WM_ACTIVATEAPP to the thread's on-screen
// windows when it changes.
void SetApplicationActive(bool active, HWND window);
