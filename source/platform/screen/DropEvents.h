#pragma once
// SDL's drop events turned into a drag and drop on the window under the pointer: the
// files (SDL_DROPFILE) and texts (SDL_DROPTEXT) between SDL_DROPBEGIN and
// SDL_DROPCOMPLETE become one data object (platform/shell/DroppedData.h), which at
// SDL_DROPCOMPLETE goes through DragEnter, DragOver and Drop, in turn, of the drop target
// of the deepest visible window under the pointer (or of its nearest ancestor with one,
// platform/shell/DropTargets.h). The target sees the drag only when it ends, at the
// pointer's last place in the window. Drops are collected on the video thread.
#include "platform/com/HResult.h"

#include <SDL.h>

// Takes the event's text (and frees it). keyState is the MK_ state of the keys held.
void OnDropEvent(const SDL_DropEvent& event, DWORD keyState);
// Keeps the pointer's place in the SDL window, for a drop that SDL reports without one.
void NotePointerMotion(Uint32 sdlWindowId, int x, int y);
