#pragma once
// SDL's events turned into the messages of the on-screen windows, on the video thread:
// window events are sent (WM_ACTIVATEAPP, WM_SETFOCUS and WM_KILLFOCUS, WM_SIZE, WM_MOVE,
// WM_SIZING for a size the user changed, WM_CLOSE), WM_PAINT and the mouse messages
// are posted, the wheel to the focus window and the other mouse messages to the capture
// window or the deepest visible child under the pointer. Keyboard events go to the
// sink of KeyboardEvents.h, drops to the drop target under the pointer (DropEvents.h);
// the desktop's drags, on the layer's own X connection, are handled in the same pump
// (DesktopDrags.h).
#include "platform/kernel/Handle.h"
#include "platform/window/ScreenHooks.h"

#include <SDL.h>

// The screen's side of PumpScreenEvents and ScreenWaitOfThisThread
// (platform/window/ScreenHooks.h).
bool PumpSdlEvents();
ScreenWait SdlWaitOfThisThread();

// SDL's hit test of an on-screen window: WM_NCHITTEST to the window under the point,
// children first (HTTRANSPARENT passes to the parent), its caption and sizing codes
// made SDL's drag and resize areas.
SDL_HitTestResult HitTestScreenWindow(SDL_Window* window, const SDL_Point* point, void* data);
