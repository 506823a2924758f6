// The engine's tick: the page stack's clocks and pages, the countdowns, the page the
// worker finished and the redraw that finished image loads ask for.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/layout/Group.h"
#include "Lumaro/ui/pages/Page.h"

#include <algorithm>

namespace {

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
    script_.ReapFinishedHandles();
    script_.ReapStartedProcesses();
    resources_.SetSoundGuardCountdown(std::max<LONG>(0, resources_.SoundGuardCountdown() - static_cast<LONG>(elapsed)));
    const bool osdAtStart = osdShown_;
    Page* const shownPage = osdShown_ ? pages_.CurrentPage() : nullptr;

    // A dialog stops the page clock, except while the page's own "disable-effect" still
    // plays outside the Xcard display.
    pages_.AdvanceClocks(elapsed,
                         script_.DialogUp()
                             && !(Frame().DisplayMode() != osmXcard && shownPage && DisableEffectRunning(*shownPage)));

    bool endNotification = false;
    {
        CriticalSectionLock hold(engineLock_);
        Waits().CountDownCursors(elapsed);
        endNotification = script_.CountDownNotification(elapsed);
    }
    if (endNotification)
        script_.EndNotification(nrtDismiss);

    // The pages' effects may draw on the tick's device.
    {
        CriticalSectionLock hold(engineLock_);
        Frame().Drawing().renderDevice = device;
    }
    pages_.TickPages(elapsed, osdShown_, &result);
    {
        CriticalSectionLock hold(engineLock_);
        Frame().Drawing().renderDevice = nullptr;
    }
    if (imageLoadsArrived_.exchange(false))
        result = 1;

    if (!script_.DialogUp())
        pages_.ShowTickPage(&result);

    script_.Parental().Tick(elapsed);

    if (osdShown_ != osdAtStart)
        result = disableAnimation_ ? 1 : (osdShown_ ? 2 : 3);
    if (Frame().DisplayMode() == osmXcard && script_.ReportDialogChange())
        result = script_.DialogUp() ? 4 : 5;
    // An exchange whose exit transition is over ends here too, so that an engine that is
    // not drawn (a minimized window) does not hold input back.
    pages_.CompleteExchange();
    Input().ReplayHeldInput(&result);
    if (code)
        *code = result;
}
