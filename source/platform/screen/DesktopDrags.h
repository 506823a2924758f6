#pragma once
// Drags of other programs over the on-screen windows, on X11 (the XDND protocol,
// version 5). The layer's own connection (DesktopConnection.h) takes the drags for
// every top-level SDL window, as their drag proxy, so that SDL's own drop handling
// stays out of it. A drag that enters a window goes to the drop target of the deepest
// visible window under the pointer (or of its nearest ancestor with one,
// platform/shell/DropTargets.h): DragEnter when the pointer reaches it, DragOver at
// each move over it, DragLeave when the pointer moves on to another target or the drag
// leaves, and Drop at the drop, with the data of DesktopDragData.h. Each move is
// answered with the effect the target left (XdndStatus), the drop with whether it was
// taken (XdndFinished). SDL's windows keep the XdndAware that SDL gives them, and SDL's
// drops (DropEvents.h) still come from a program that ignores the proxy and where the
// layer has no connection of its own (Wayland).
#include "platform/com/HResult.h"

struct SDL_Window;

// Makes the layer's connection the drag proxy of an SDL window; nothing without X11.
// Called without the video lock, which it takes to read the window's X11 handle.
void OfferDesktopDrags(SDL_Window* window);
// Handles the drag messages that have come, on the video thread. keyState is the MK_
// state of the keys held.
void PumpDesktopDrags(DWORD keyState);
// The descriptor of the layer's connection, which the video thread waits on as well;
// -1 without one.
int DesktopDragDescriptor();
