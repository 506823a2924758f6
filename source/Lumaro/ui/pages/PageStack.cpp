// The page stack's entries: the page in front and the one shown, the page left while its
// exit plays, the chrome page, the index of the theme's pages, and unloading.
#include "Lumaro/ui/pages/PageStack.h"

#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"

#include <algorithm>
#include <new>

PageStack::PageStack(OsdEngine& engine) : engine_(engine), nextEnterKind_(OsdEngine::kEnterForward)
{}

FocusChangeScope::FocusChangeScope(OsdEngine& engine) : pages_(engine.Pages())
{
    pages_.RaiseFocusChangeCount();
}

// The previous context is saved before the new one is set, so nested scopes unwind in order and
// each destructor restores what it found.
ScriptContextScope::ScriptContextScope(OsdEngine& engine, PageStackEntry* context)
        : pages_(engine.Pages()),
          saved_(pages_.ScriptContext())
{
    pages_.SetScriptContext(context);
}

PageStackEntry* PageStack::CurrentEntry() const
{
    // The index is -1 without a page; the range test covers that and an index beyond a stack that
    // has shrunk.
    return current_ >= 0 && current_ < static_cast<int>(stack_.size()) ? stack_[current_].get() : nullptr;
}

Page* PageStack::CurrentPage() const
{
    return current_ >= 0 && current_ < static_cast<int>(stack_.size()) ? stack_[current_]->page : nullptr;
}

Page* PageStack::ShownPage() const
{
    return shown_ >= 0 && shown_ < static_cast<int>(stack_.size()) ? stack_[shown_]->page : nullptr;
}

void PageStack::SetChromePage(Page* page)
{
    if (chromePage_)
        chromePage_->Release();
    chromePage_ = page;
    // Passing null releases the old page but keeps its context; only a new page closes the old
    // context's wait windows and gets a fresh one.
    if (page) {
        page->AddRef();
        if (chromeContext_)
            chromeContext_->CloseWaitWindows();
        chromeContext_.reset(new PageStackEntry);
    }
}

IDispatch* PageStack::ChromeScriptDispatch() const
{
    return chromePage_ ? chromePage_->ScriptPage() : nullptr;
}

const PageTableEntry* PageStack::FindPageEntry(const std::wstring& name) const
{
    // The binary search depends on the table staying sorted by name, which InsertPageEntry and
    // AddPageFile both keep up.
    const auto found =
        std::lower_bound(pageTable_.begin(), pageTable_.end(), name,
                         [](const PageTableEntry& entry, const std::wstring& key) { return entry.name < key; });
    return found != pageTable_.end() && found->name == name ? &*found : nullptr;
}

const PageTableEntry* PageStack::InsertPageEntry(PageTableEntry entry)
{
    const auto at =
        std::lower_bound(pageTable_.begin(), pageTable_.end(), entry.name,
                         [](const PageTableEntry& existing, const std::wstring& key) { return existing.name < key; });
    // The entry already there wins and the files of the new one are dropped; AddPageFile is the
    // call that adds to an existing page.
    if (at != pageTable_.end() && at->name == entry.name)
        return &*at;
    try {
        // The pointer leads into the vector, so it holds only until the next insertion or until
        // the table is cleared.
        return &*pageTable_.insert(at, std::move(entry));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void PageStack::AddPageFile(const std::wstring& name, const std::wstring& file)
{
    const auto at =
        std::lower_bound(pageTable_.begin(), pageTable_.end(), name,
                         [](const PageTableEntry& existing, const std::wstring& key) { return existing.name < key; });
    if (at != pageTable_.end() && at->name == name)
        at->files.push_back(file);
    else
        pageTable_.insert(at, PageTableEntry{name, {file}});
}

void PageStack::SetPendingPage(Page* page)
{
    // The new page gets its use before the previous one loses its own, so setting the same page
    // again is harmless. A replaced page is only released; PostExit runs on the null path alone.
    if (page) {
        page->AddRef();
        if (Page* previous = std::exchange(pendingPage_, page))
            previous->Release();
        pendingRemoved_ = false;
        return;
    }
    DropPendingPage();
}

void PageStack::DropPendingPage()
{
    // The slot is emptied before any script runs, so a handler that comes back here finds no
    // pending page and PostExit cannot run twice.
    Page* page = std::exchange(pendingPage_, nullptr);
    if (!page)
        return;
    const bool removed = std::exchange(pendingRemoved_, false);
    page->CallPostExit();
    if (removed)
        page->CallUnload();
    page->Release();
    if (removed)
        engine_.Resources().FreeLeftResources();
}

void PageStack::RemoveEntriesFrom(int index)
{
    index = std::max(index, 0);
    while (static_cast<int>(stack_.size()) > index) {
        // The entry leaves the stack before its page's script is called, so that script sees the
        // stack without it; the local pointer keeps it alive as the script context until the turn
        // ends.
        PageStackEntryPtr entry = std::move(stack_.back());
        stack_.pop_back();
        Page* page = entry->page;
        {
            ScriptContextScope context(engine_, entry.get());
            entry->CloseWaitWindows();
            // A page whose exit still plays must get PostExit before Unload, so Unload is left to
            // DropPendingPage, which reads this flag. The pending slot's own use keeps the page
            // alive past the Release below.
            if (page == pendingPage_)
                pendingRemoved_ = true;
            else
                page->CallUnload();
        }
        page->SetEntry(nullptr);
        page->Release();
    }
}

void PageStack::CompactBelowTop()
{
    // With 12 entries this is 2, so entries 0 to 2 are compacted; with 9 it is -1 and the loop
    // does not run.
    const int last = static_cast<int>(stack_.size()) - static_cast<int>(kCompactDepth);
    // The size is tested again on each turn because CallCompact runs page code that may shorten
    // the stack.
    for (int index = 0; index <= last && index < static_cast<int>(stack_.size()); ++index) {
        PageStackEntry& entry = *stack_[index];
        if (entry.compacted)
            continue;
        // Set before the call, so that a nested pass does not compact the same page twice.
        entry.compacted = true;
        ScriptContextScope context(engine_, &entry);
        entry.page->CallCompact();
    }
}

void PageStack::PreparePageForShow(Page& page)
{
    engine_.Frame().PrepareResources(&page);
    // The margins are placed before the layout below, which then takes them into account.
    page.ApplyOverscanMargins(engine_.Input().FullScreenDisplay());
    // Laid out for the raster: until then its controls have no rectangles and draw nothing.
    LONG rasterWidth = 0;
    LONG rasterHeight = 0;
    engine_.Draw().GetRasterSize(&rasterWidth, &rasterHeight);
    if (rasterWidth > 0 && rasterHeight > 0)
        page.UpdateLayout();
}

void PageStack::CompleteExchange()
{
    Page* shownPage = ShownPage();
    // The page left goes once its exit transition is over (at once on the Xcard, which
    // draws no transitions); the page shown then starts its enter transition.
    if (pendingPage_ && (engine_.Frame().DisplayMode() == osmXcard || !pendingPage_->HasVisibleContent())) {
        // When the page left is also the one shown, its group's resources are still needed and
        // stay.
        if (pendingPage_ != shownPage)
            pendingPage_->ResetRootGroup();
        // The enter transition starts before DropPendingPage runs the old page's PostExit and, if
        // it left the stack, its Unload.
        if (shownPage)
            shownPage->StartTransition(nextEnterKind_);
        DropPendingPage();
    }
    // Input reaches the page shown once its enter transition is over too.
    if (!pendingPage_ && engine_.Input().InputBlocked() && (!shownPage || !shownPage->HasVisibleContent()))
        engine_.Input().SetInputBlocked(false);
}

void PageStack::UnloadPages()
{
    // The pending page finishes first, so that its PostExit, and its Unload if due, run while the
    // stack is still whole.
    if (pendingPage_) {
        pendingPage_->ResetRootGroup();
        DropPendingPage();
    }
    if (current_ >= 0 && current_ < static_cast<int>(stack_.size())) {
        Page* current = stack_[current_]->page;
        // The current page is left without an exit transition to wait for, so its PostExit is
        // called directly instead of through the pending slot.
        SaveAndLeave(current_, false);
        current->CallPostExit();
        current->ResetRootGroup();
    }
    for (PageStackEntryPtr& entry : stack_) {
        {
            ScriptContextScope context(engine_, entry.get());
            entry->CloseWaitWindows();
            entry->page->CallUnload();
        }
        // The page's link to its entry is cut before the entry is destroyed, since others may
        // still hold the page.
        entry->page->SetEntry(nullptr);
        entry->page->Release();
        entry.reset();
    }
    stack_.clear();
    current_ = -1;
    shown_ = -1;
    // The member is already null while the chrome page's last handlers run, so ChromePage and
    // ChromeScriptDispatch give null to them. Its context is freed only after the scope that uses
    // it has ended.
    if (Page* chrome = std::exchange(chromePage_, nullptr)) {
        ScriptContextScope context(engine_, chromeContext_.get());
        chrome->CallOnExit(nullptr, false);
        chrome->CallPostExit();
        chrome->CallUnload();
        chrome->Release();
    }
    if (chromeContext_)
        chromeContext_->CloseWaitWindows();
    chromeContext_.reset();
}
