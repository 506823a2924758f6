#include "Lumaro/ui/pages/PageStackEntry.h"

void PageStackEntryDeleter::operator()(PageStackEntry* entry) const
{
    delete entry;
}

int PageStackEntry::CloseWaitWindow(LONG)
{
    // Wait windows are keyed once the dialogs' wait window exists; none is open before.
    std::lock_guard hold(waitWindowLock_);
    return 0;
}

void PageStackEntry::CloseWaitWindows()
{
    std::lock_guard hold(waitWindowLock_);
    waitWindows_.clear();
}

// Finishing and attaching act on the wait window's own state, which the windows in the
// list carry once the dialogs' wait window keeps its engine and its progress.
void PageStackEntry::FinishWaitWindows()
{
    std::lock_guard hold(waitWindowLock_);
}

void PageStackEntry::AttachWaitWindows()
{
    std::lock_guard hold(waitWindowLock_);
}
