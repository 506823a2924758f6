// The page stack's part of the engine's tick: the clocks, the pages' elapsed time and
// the page the worker finished.
#include "Lumaro/ui/pages/PageStack.h"

#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/layout/Group.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"

// Moves both clocks on by elapsed; a pause stops only the page clock, so with elapsed 16 while
// paused, chromeClock_ gains 16 and pageClock_ nothing. TickPages reads the stored flag to hold
// the page's groups still.
void PageStack::AdvanceClocks(DWORD elapsed, bool pageClockPaused)
{
    pageClockPaused_ = pageClockPaused;
    if (!pageClockPaused_)
        pageClock_ += elapsed;
    chromeClock_ += elapsed;
}

void PageStack::TickPages(DWORD elapsed, bool osdShown, LONG* code)
{
    if (chromePage_)
        TickPage(*chromePage_, chromeContext_.get(), elapsed, true, code);
    // current_ may lie outside the stack, so both bounds are checked before indexing. A pause
    // stops only this page's groups; its script still gets the elapsed time.
    if (osdShown && current_ >= 0 && current_ < static_cast<int>(stack_.size()))
        TickPage(*stack_[current_]->page, stack_[current_].get(), elapsed, !pageClockPaused_, code);
}

void PageStack::TickPage(Page& page, PageStackEntry* context, DWORD elapsed, bool groupsTick, LONG* code)
{
    PageHold hold(page);
    ScriptContextScope scope(engine_, context);
    // The root group's effects and animations first; a group that needs a redraw presets
    // the script's answer.
    BOOL groupRefresh = FALSE;
    if (const ComPtr<Group> root = groupsTick ? page.RootLayoutGroup() : nullptr)
        root->OnTimeElapsed(elapsed, &groupRefresh);
    VARIANT_BOOL refresh = groupRefresh ? VARIANT_TRUE : VARIANT_FALSE;
    page.CallOnTimeElapsed(static_cast<LONG>(elapsed), &refresh);
    // The code is only raised here, never cleared, so one page wanting a redraw is enough for the
    // whole tick.
    if (refresh != VARIANT_FALSE)
        *code = 1;
}

void PageStack::ShowTickPage(LONG* code)
{
    PageHandOver taken;
    {
        CriticalSectionLock hold(engine_.EngineLock());
        if (!handOver_.ready)
            return;
        // Taken and reset under one hold of the lock, which ends before CreatePage runs; the reset
        // keeps the next tick from showing the same page again.
        taken = std::move(handOver_);
        handOver_ = PageHandOver{};
    }
    creatingPage_ = false;
    if (FAILED(taken.result)) {
        const Variant errorCode(static_cast<LONG>(taken.result));
        const Variant pageName(taken.pageName.c_str());
        CreatePage(L"naverr.page", errorCode, pageName, nullptr, VARIANT_FALSE, false, false, false, nullptr);
        *code = 1;
    } else if (taken.page) {
        CreatePage(taken.pageName.c_str(), taken.param1, taken.param2, taken.bag.Get(), taken.startSequence, false,
                   false, false, taken.page);
        // Drops the hand-over's own reference, kept until CreatePage has returned.
        taken.page->Release();
        *code = 1;
    }
}
