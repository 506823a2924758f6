/*
 * Gathers the files and texts of one drop in a static record and, when the drop completes, works
 * out a screen point and makes the three drag calls on the target there, one straight after the
 * other. The pointer place that NotePointerMotion keeps is a second static, read when SDL no
 * longer has the pointer in the window. Neither static has a lock, so both entry points belong on
 * the same thread.
 */
#include "platform/screen/DropEvents.h"

#include "platform/screen/ScreenWindow.h"
#include "platform/shell/DropTargets.h"
#include "platform/shell/DroppedData.h"
#include "platform/window/WindowGeometry.h"
#include "platform/window/WindowTable.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// What the desktop lets a drop do; the target keeps what it takes.
constexpr DWORD kDesktopDropEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;

struct PendingScreenDrop {
    std::vector<std::string> files;
    std::vector<std::string> texts;
};

PendingScreenDrop& PendingDropOfScreen()
{
    static PendingScreenDrop pending;
    return pending;
}

// The last place SDL reported the pointer at, in an SDL window's coordinates.
struct DropPointerPlace {
    Uint32 sdlWindowId = 0;
    int x = 0;
    int y = 0;
};

DropPointerPlace& LastDropPointer()
{
    static DropPointerPlace place;
    return place;
}

// The pointer in screen coordinates: where SDL has it while it is in the window, else
// where SDL last reported it in the window, else the desktop's pointer.
POINT DropPointOnScreen(Uint32 sdlWindowId, const RECT& windowRect)
{
    int x = 0;
    int y = 0;
    SDL_Window* sdlWindow = SDL_GetWindowFromID(sdlWindowId);
    // SDL_GetMouseState is relative to the window with mouse focus, so its numbers count only
    // while that is this window.
    if (sdlWindow != nullptr && SDL_GetMouseFocus() == sdlWindow) {
        SDL_GetMouseState(&x, &y);
        return POINT{windowRect.left + x, windowRect.top + y};
    }
    const DropPointerPlace& last = LastDropPointer();
    // With the window at (100, 50) and the last motion at (30, 20), the drop lands at (130, 70). A
    // place noted in another window is not used.
    if (last.sdlWindowId == sdlWindowId)
        return POINT{windowRect.left + last.x, windowRect.top + last.y};
    SDL_GetGlobalMouseState(&x, &y);
    return POINT{x, y};
}

void DeliverScreenDrop(Uint32 sdlWindowId, const PendingScreenDrop& drop, DWORD keyState)
{
    const std::shared_ptr<WindowRecord> top = FindWindowRecord(FindWindowOfSdlWindow(sdlWindowId));
    if (!top || (drop.files.empty() && drop.texts.empty()))
        return;
    const POINT point = DropPointOnScreen(sdlWindowId, ScreenRectOf(*top));
    const std::shared_ptr<WindowRecord> window = DeepestWindowAt(top, point);
    const ComPtr<IDropTarget> target = FindDropTarget(window->handle);
    const ComPtr<IDataObject> data = CreateDroppedData(drop.files, drop.texts);
    if (!target || !data)
        return;
    const POINTL where{point.x, point.y};
    // The effect goes in as what is allowed and comes out as the target's choice, so it is set
    // afresh before each call.
    DWORD effect = kDesktopDropEffects;
    target->DragEnter(data.Get(), keyState, where, &effect);
    effect = kDesktopDropEffects;
    target->DragOver(keyState, where, &effect);
    effect = kDesktopDropEffects;
    target->Drop(data.Get(), keyState, where, &effect);
}

}

void OnDropEvent(const SDL_DropEvent& event, DWORD keyState)
{
    PendingScreenDrop& pending = PendingDropOfScreen();
    switch (event.type) {
    case SDL_DROPBEGIN:
        pending = PendingScreenDrop{};
        break;
    case SDL_DROPFILE:
        if (event.file != nullptr)
            pending.files.emplace_back(event.file);
        break;
    case SDL_DROPTEXT:
        if (event.file != nullptr)
            pending.texts.emplace_back(event.file);
        break;
    case SDL_DROPCOMPLETE: {
        // Emptied before the delivery, so a drop event handled while the target runs doesn't mix
        // with this one.
        const PendingScreenDrop drop = std::exchange(pending, PendingScreenDrop{});
        DeliverScreenDrop(event.windowID, drop, keyState);
        break;
    }
    default:
        break;
    }
    // The event's string belongs to its receiver. The lists hold their own copies by now, and
    // SDL_free takes the null of events without text.
    SDL_free(event.file);
}

void NotePointerMotion(Uint32 sdlWindowId, int x, int y)
{
    LastDropPointer() = DropPointerPlace{sdlWindowId, x, y};
}
