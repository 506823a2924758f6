// The engine's tick: the clocks, the pages' elapsed time, the countdowns, the page the
// worker finished and the redraw that finished image loads ask for.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/layout/Group.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"

#include <algorithm>

namespace {

// Lowers a running countdown; true when it ran out in this step.
bool CountDown(LONG& countdown, DWORD elapsed)
{
    if (countdown <= 0)
        return false;
    countdown -= static_cast<LONG>(std::min<DWORD>(elapsed, 0x7FFFFFFF));
    if (countdown > 0)
        return false;
    countdown = 0;
    return true;
}

// True while the site of the page's root group still runs its "disable-effect".
bool DisableEffectRunning(Page& page)
{
    Group* root = page.RootLayoutGroup();
    const ComPtr<IControlSite> site = root ? Group::SiteOfElement(static_cast<ILayoutGroup*>(root)) : nullptr;
    LONG running = 0;
    return site && SUCCEEDED(site->IsDisableEffectRunning(&running)) && running != 0;
}

} // namespace

void OsdEngine::Tick(IDirect3DDevice9* device, DWORD elapsed, LONG* code)
{
    LONG result = code ? *code : 0;
    ReapFinishedHandles();
    ReapStartedProcesses();
    resources_.SetSoundGuardCountdown(std::max<LONG>(0, resources_.SoundGuardCountdown() - static_cast<LONG>(elapsed)));
    const bool osdAtStart = osdShown_;
    const bool pageShown = osdShown_ && current_ >= 0 && current_ < static_cast<int>(stack_.size());

    // A dialog stops the page clock, except while the page's own "disable-effect" still
    // plays outside the Xcard display.
    pageClockPaused_ =
        dialogUp_ && !(displayMode_ != osmXcard && pageShown && DisableEffectRunning(*stack_[current_]->page));
    if (!pageClockPaused_)
        pageClock_ += elapsed;
    chromeClock_ += elapsed;

    bool endNotification = false;
    {
        CriticalSectionLock hold(engineLock_);
        if (CountDown(asyncCursorCountdown_, elapsed)) {
            ShowWaitCursorNested(true);
            asyncCursorShown_ = true;
        }
        if (notificationCountdown_ != 0) {
            notificationCountdown_ -= static_cast<LONG>(elapsed);
            if (notificationCountdown_ <= 0) {
                notificationCountdown_ = 0;
                endNotification = true;
            }
        }
        if (CountDown(waitCursorCountdown_, elapsed)) {
            ShowWaitCursorNested(true);
            waitCursorShown_ = true;
        }
    }
    if (endNotification)
        EndNotification(nrtDismiss);

    // The pages' effects may draw on the tick's device.
    {
        CriticalSectionLock hold(engineLock_);
        drawing_->renderDevice = device;
    }
    if (chromePage_)
        TickPage(*chromePage_, chromeContext_.get(), elapsed, true, &result);
    if (osdShown_ && current_ >= 0 && current_ < static_cast<int>(stack_.size()))
        TickPage(*stack_[current_]->page, stack_[current_].get(), elapsed, !pageClockPaused_, &result);
    {
        CriticalSectionLock hold(engineLock_);
        drawing_->renderDevice = nullptr;
    }
    if (imageLoadsArrived_.exchange(false))
        result = 1;

    if (!dialogUp_)
        ShowTickPage(&result);

    parental_.Tick(elapsed);

    if (osdShown_ != osdAtStart)
        result = disableAnimation_ ? 1 : (osdShown_ ? 2 : 3);
    if (displayMode_ == osmXcard && dialogUp_ != dialogReported_) {
        dialogReported_ = dialogUp_;
        result = dialogUp_ ? 4 : 5;
    }
    // An exchange whose exit transition is over ends here too, so that an engine that is
    // not drawn (a minimized window) does not hold input back.
    CompleteExchange();
    ReplayHeldInput(&result);
    if (code)
        *code = result;
}

void OsdEngine::TickPage(Page& page, PageStackEntry* context, DWORD elapsed, bool groupsTick, LONG* code)
{
    PageHold hold(page);
    ScriptContextScope scope(*this, context);
    // The root group's effects and animations first; a group that needs a redraw presets
    // the script's answer.
    BOOL groupRefresh = FALSE;
    if (const ComPtr<Group> root = groupsTick ? page.RootLayoutGroup() : nullptr)
        root->OnTimeElapsed(elapsed, &groupRefresh);
    VARIANT_BOOL refresh = groupRefresh ? VARIANT_TRUE : VARIANT_FALSE;
    page.CallOnTimeElapsed(static_cast<LONG>(elapsed), &refresh);
    if (refresh != VARIANT_FALSE)
        *code = 1;
}

void OsdEngine::ShowTickPage(LONG* code)
{
    PageHandOver taken;
    {
        CriticalSectionLock hold(engineLock_);
        if (!handOver_.ready)
            return;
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
        taken.page->Release();
        *code = 1;
    }
}
