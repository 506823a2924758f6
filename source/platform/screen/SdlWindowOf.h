#pragma once
// For the drawing layer: the SDL window that shows a window, that of its top-level
// window. Null when the window is invalid or its top-level window is not on screen.
#include "platform/window/WindowTypes.h"

struct SDL_Window;

SDL_Window* GetTopLevelSdlWindow(HWND window);
