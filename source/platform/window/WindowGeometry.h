#pragma once
// Where windows are, for the layer itself: screen rectangles through the parents,
// the top-level window, and moves that tell the procedure.
#include "platform/window/WindowTable.h"

#include <memory>

// The window's rectangle relative to its parent (the screen for a top-level window).
RECT KeptRect(const WindowRecord& window);
// The window's rectangle in screen coordinates (a child's through its parents).
RECT ScreenRectOf(const WindowRecord& window);
// The top-level window the window lies in (the window itself when it has no parent).
std::shared_ptr<WindowRecord> TopLevelOf(std::shared_ptr<WindowRecord> window);
// The deepest visible child under the screen point, else the window itself.
std::shared_ptr<WindowRecord> DeepestWindowAt(std::shared_ptr<WindowRecord> window, POINT screenPoint);

// Puts the window at the rectangle (relative to its parent) and sends WM_MOVE and
// WM_SIZE for what changed. The window's own thread only.
void PlaceWindow(WindowRecord& window, const RECT& rect);
// Sends WM_SIZE with the kind and the client size.
void SendSize(const WindowRecord& window, WPARAM kind);
