/*
 * Works out screen positions by walking up through the parents, and finds the window under a point
 * by walking down through the children. PlaceWindow stores a new rectangle under stateLock, brings
 * the screen into line and only then tells the procedure, so a procedure that asks for its
 * rectangle during WM_MOVE or WM_SIZE finds the new one.
 */
#include "platform/window/WindowGeometry.h"

#include "platform/window/ScreenHooks.h"

namespace {

bool Contains(const RECT& rect, POINT point)
{
    // The right and bottom edges lie outside, so neighbours sharing an edge never both claim a
    // point: {0, 0, 100, 50} holds (99, 49) but not (100, 49).
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

}

RECT KeptRect(const WindowRecord& window)
{
    std::lock_guard guard(window.stateLock);
    return RECT{window.x, window.y, window.x + window.width, window.y + window.height};
}

RECT ScreenRectOf(const WindowRecord& window)
{
    RECT rect = KeptRect(window);
    if (!IsChildWindow(window))
        return rect;
    if (const std::shared_ptr<WindowRecord> parent = FindWindowRecord(window.parent)) {
        // Only the parent's left and top are added, which keeps the size: {10, 20, 40, 60} in a
        // parent at (100, 200) becomes {110, 220, 140, 260}.
        const RECT origin = ScreenRectOf(*parent);
        rect.left += origin.left;
        rect.right += origin.left;
        rect.top += origin.top;
        rect.bottom += origin.top;
    }
    return rect;
}

std::shared_ptr<WindowRecord> TopLevelOf(std::shared_ptr<WindowRecord> window)
{
    while (window && IsChildWindow(*window)) {
        std::shared_ptr<WindowRecord> parent = FindWindowRecord(window->parent);
        // With the parent gone from the table, the last window reached is the answer.
        if (!parent)
            break;
        window = std::move(parent);
    }
    return window;
}

std::shared_ptr<WindowRecord> DeepestWindowAt(std::shared_ptr<WindowRecord> window, POINT screenPoint)
{
    const std::vector<std::shared_ptr<WindowRecord>> children = ChildWindows(window->handle);
    // The newest child lies on top.
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        // The first hit decides and siblings beneath it are not tried. A grandchild reaching
        // outside its parent is not found there, since the search enters only children that
        // contain the point.
        if ((*child)->visible && Contains(ScreenRectOf(**child), screenPoint))
            return DeepestWindowAt(*child, screenPoint);
    }
    return window;
}

void PlaceWindow(WindowRecord& window, const RECT& rect)
{
    bool moved = false;
    bool sized = false;
    {
        std::lock_guard guard(window.stateLock);
        // Compared before the fields are overwritten; an unchanged position or size sends no
        // message.
        moved = window.x != rect.left || window.y != rect.top;
        sized = window.width != rect.right - rect.left || window.height != rect.bottom - rect.top;
        window.x = rect.left;
        window.y = rect.top;
        window.width = rect.right - rect.left;
        window.height = rect.bottom - rect.top;
    }
    ApplyScreenState(window);
    // WM_MOVE carries the client area's origin: the window's own, with no frame.
    if (moved)
        window.procedure(window.handle, WM_MOVE, 0, MakePointParam(rect.left, rect.top));
    if (sized)
        SendSize(window, window.showState == SW_SHOWMAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED);
}

void SendSize(const WindowRecord& window, WPARAM kind)
{
    int width = 0;
    int height = 0;
    // A minimised window reports 0 by 0, while the record keeps its real size.
    if (kind != SIZE_MINIMIZED) {
        std::lock_guard guard(window.stateLock);
        width = window.width;
        height = window.height;
    }
    window.procedure(window.handle, WM_SIZE, kind, MakePointParam(width, height));
}
