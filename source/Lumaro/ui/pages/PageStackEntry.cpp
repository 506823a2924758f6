#include "Lumaro/ui/pages/PageStackEntry.h"

#include <algorithm>

void PageStackEntryDeleter::operator()(PageStackEntry* entry) const
{
    delete entry;
}

// The engine may be going too: the windows close without ending anything in it (the
// engine closes an entry's windows before it lets the entry go).
PageStackEntry::~PageStackEntry()
{
    for (const ComPtr<WaitWindow>& window : waitWindows_) {
        window->AttachEngine(nullptr);
        window->Close();
    }
}

void PageStackEntry::AddWaitWindow(ComPtr<WaitWindow> window)
{
    std::lock_guard hold(waitWindowLock_);
    waitWindows_.push_back(std::move(window));
}

int PageStackEntry::CloseWaitWindow(WaitWindow* window)
{
    ComPtr<WaitWindow> closing;
    {
        std::lock_guard hold(waitWindowLock_);
        const auto found = std::find_if(waitWindows_.begin(), waitWindows_.end(),
                                        [window](const ComPtr<WaitWindow>& listed) { return listed.Get() == window; });
        if (found == waitWindows_.end())
            return 0;
        closing = std::move(*found);
        waitWindows_.erase(found);
    }
    closing->Close();
    return 1;
}

// The windows are taken out of the list before they close: closing ends waits in the
// engine, which may run page code that lists new windows.
void PageStackEntry::CloseWaitWindows()
{
    std::vector<ComPtr<WaitWindow>> closing;
    {
        std::lock_guard hold(waitWindowLock_);
        closing.swap(waitWindows_);
    }
    for (const ComPtr<WaitWindow>& window : closing)
        window->Close();
}

void PageStackEntry::FinishWaitWindows()
{
    std::lock_guard hold(waitWindowLock_);
    for (const ComPtr<WaitWindow>& window : waitWindows_)
        window->Finish();
}

void PageStackEntry::AttachWaitWindows(OsdEngine* engine)
{
    std::lock_guard hold(waitWindowLock_);
    for (const ComPtr<WaitWindow>& window : waitWindows_)
        window->AttachEngine(engine);
}
