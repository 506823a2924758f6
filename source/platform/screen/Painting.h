#pragma once
// Device contexts of windows: a gfx context over a picture of the window's client
// size that the window keeps between paints, copied onto its top-level window's SDL
// window surface when the context is released. A window without an SDL window keeps
// its picture only. Any thread may paint; the copy holds the video lock.
#include "platform/gfx/DeviceContext.h"
#include "platform/window/WindowTypes.h"

using HDC = DeviceContext*;

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// Null with the last error set for an invalid window or one without area.
HDC GetDC(HWND window);
// Copies the picture onto the screen and frees the context: 1, or 0 when the context
// is not one of the window's.
int ReleaseDC(HWND window, HDC context);
// As GetDC, for the whole client area, and the window's WM_PAINT is answered.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
// Answers the window's WM_PAINT without painting (the whole window; the rectangle is
// not looked at).
BOOL ValidateRect(HWND window, const RECT* rect);

// For the window layer itself.
// The window wants painting: one WM_PAINT waits for it until BeginPaint.
void InvalidateWindow(HWND window);
void ForgetWindowPicture(HWND window);
