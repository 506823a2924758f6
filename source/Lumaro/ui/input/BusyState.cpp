// The engine's busy state, its waits and their wait cursors, and the stop test that
// other threads ask.
#include "Lumaro/ui/input/BusyState.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "platform/window/Messages.h"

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

} // namespace

LoadingAbort* BusyState::BeginBusy(LoadingAbort* abort, bool count)
{
    busy_ = true;
    busyAbort_ = abort;
    // The load's abort is the cancellable wait: the user's stop ends the load, and the
    // page in front takes no input until it has ended.
    if (abort)
        SetCancellableWait([abort] { abort->Abort(); });
    if (!count)
        return nullptr;
    BeginWait();
    return abort;
}

void BusyState::EndBusy(bool count)
{
    if (count)
        EndWait();
    if (busyAbort_)
        SetCancellableWait({});
    busy_ = false;
    busyAbort_ = nullptr;
}

HRESULT BusyState::IsStopRequested(LONG* requested)
{
    if (!requested)
        return E_POINTER;
    CriticalSectionLock hold(engine_.EngineLock());
    *requested = WaitingInScript() && stopWaitRequest_ ? 1 : 0;
    return S_OK;
}

void BusyState::RequestStop()
{
    {
        CriticalSectionLock hold(engine_.EngineLock());
        stopWaitRequest_ = true;
    }
    PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
}

bool BusyState::CancelWait()
{
    if (!cancelWait_)
        return false;
    // The callback may end the wait and drop itself.
    const std::function<void()> cancel = cancelWait_;
    cancel();
    return true;
}

void BusyState::BeginWait()
{
    if (nestedWaitCount_++ == 0) {
        CriticalSectionLock hold(engine_.EngineLock());
        waitCursorCountdown_ = kWaitCursorDelay;
    }
}

void BusyState::EndWait()
{
    if (nestedWaitCount_ > 0)
        --nestedWaitCount_;
    if (nestedWaitCount_ != 0)
        return;
    CriticalSectionLock hold(engine_.EngineLock());
    if (waitCursorShown_) {
        ShowWaitCursorNested(false);
        waitCursorShown_ = false;
    }
    waitCursorCountdown_ = 0;
    stopWaitRequest_ = false;
}

void BusyState::ShowWaitCursorNested(bool show)
{
    CriticalSectionLock hold(engine_.EngineLock());
    if (show) {
        if (waitCursorNesting_++ == 0)
            ShowWaitCursorControl(true);
    } else if (waitCursorNesting_ > 0 && --waitCursorNesting_ == 0) {
        ShowWaitCursorControl(false);
    }
}

void BusyState::ShowWaitCursorControl(bool show)
{
    CriticalSectionLock hold(engine_.EngineLock());
    if (engine_.Frame().DisplayMode() == osmVMR9) {
        engine_.Frame().Drawing().waitCursorRequest = show ? 1 : 0;
        return;
    }
    if (const ComPtr<ILumaroControl> cursor = engine_.PageOrChromeControl(L"waitcursor"))
        cursor->put_visible(show && engine_.OsdShown() ? VARIANT_TRUE : VARIANT_FALSE);
}

void BusyState::EndAsyncCursor()
{
    if (asyncCursorShown_) {
        ShowWaitCursorNested(false);
        asyncCursorShown_ = false;
    }
    asyncCursorCountdown_ = 0;
}

void BusyState::CountDownCursors(DWORD elapsed)
{
    if (CountDown(asyncCursorCountdown_, elapsed)) {
        ShowWaitCursorNested(true);
        asyncCursorShown_ = true;
    }
    if (CountDown(waitCursorCountdown_, elapsed)) {
        ShowWaitCursorNested(true);
        waitCursorShown_ = true;
    }
}

void BusyState::HideLoadingProgress(bool force)
{
    if (PendingWait())
        HideLoadingIndicator();
    const int current = engine_.Pages().CurrentIndex();
    if (current >= 0 && current < static_cast<int>(engine_.Pages().StackSize()))
        engine_.Pages().StackEntry(current)->FinishWaitWindows();
    // The indicator ends with the page it showed on: the next begin shows it again.
    loadingNesting_ = 0;
    CriticalSectionLock hold(engine_.EngineLock());
    if (nestedWaitCount_ == 0 || force) {
        if (waitCursorShown_) {
            ShowWaitCursorNested(false);
            waitCursorShown_ = false;
        }
        waitCursorCountdown_ = 0;
        nestedWaitCount_ = 0;
    }
    stopWaitRequest_ = false;
}
