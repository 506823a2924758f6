#pragma once
// The adapters are SDL's displays, while video runs (an on-screen window opened
// it); without video there is the one adapter of the EGL display, which has no
// monitor and no display mode.
#include "platform/d3d/D3D9Types.h"
#include "platform/window/ScreenTypes.h"

#include <cstdint>

UINT AdapterCount();
// Null for an adapter that is no display.
HMONITOR AdapterMonitor(UINT adapter);
// The display's current mode as X8R8G8B8; D3DERR_INVALIDCALL for an adapter
// that is no display, D3DERR_NOTAVAILABLE without video.
HRESULT AdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode);
// The X11 window that shows the window (that of its top-level window), for a
// window surface. D3DERR_INVALIDCALL for a window that is not on screen,
// D3DERR_NOTAVAILABLE on a video driver other than X11.
HRESULT NativeWindowOf(HWND window, std::uintptr_t* nativeWindow);
