/*
 * Keeps one table from window to drop target, guarded by a single lock. RegisterDragDrop and
 * RevokeDragDrop change it, and FindDropTarget searches it for a window and then for its
 * ancestors.
 */
#include "platform/shell/DropTargets.h"

#include "platform/window/Window.h"
#include "platform/window/WindowTable.h"

#include <map>
#include <mutex>

namespace {

std::mutex dropTargetsLock;

std::map<HWND, ComPtr<IDropTarget>>& DropTargetTable()
{
    static std::map<HWND, ComPtr<IDropTarget>> targets;
    return targets;
}

}

HRESULT RegisterDragDrop(HWND window, IDropTarget* target)
{
    if (target == nullptr)
        return E_INVALIDARG;
    if (!IsWindow(window))
        return DRAGDROP_E_INVALIDHWND;
    std::lock_guard guard(dropTargetsLock);
    // A window already in the table keeps its first target, and the new one is not stored.
    auto [place, added] = DropTargetTable().try_emplace(window, target);
    return added ? S_OK : DRAGDROP_E_ALREADYREGISTERED;
}

HRESULT RevokeDragDrop(HWND window)
{
    ComPtr<IDropTarget> revoked;
    {
        std::lock_guard guard(dropTargetsLock);
        const auto place = DropTargetTable().find(window);
        if (place == DropTargetTable().end())
            return DRAGDROP_E_NOTREGISTERED;
        revoked = std::move(place->second);
        DropTargetTable().erase(place);
    }
    // Released outside the lock: the target's destructor may revoke others.
    return S_OK;
}

ComPtr<IDropTarget> FindDropTarget(HWND window)
{
    // Climbs through the parents until a record is missing, taking the lock anew at each step. A
    // button without a target inside a panel that has one yields the panel's. The returned pointer
    // holds its own reference, so a revoke on another thread cannot destroy the target under the
    // caller.
    for (std::shared_ptr<WindowRecord> record = FindWindowRecord(window); record;
         record = FindWindowRecord(record->parent)) {
        std::lock_guard guard(dropTargetsLock);
        const auto place = DropTargetTable().find(record->handle);
        if (place != DropTargetTable().end())
            return place->second;
    }
    return nullptr;
}
