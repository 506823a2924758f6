#pragma once
// The engine's waits: the busy state of a load, the nested wait count and its delayed
// wait cursor, the asynchronous navigation's wait cursor, the stop request, the
// script-call depth, the loading indicator's nesting and the cancellable wait.
//
// The wait state (the loading nesting, the wait count, the stop request and the
// script-call depth) is written by the interface thread, and the counts without the
// engine lock: a script call must not wait for a frame being drawn. Other threads read it
// through IsStopRequested, so each value is atomic. The countdowns and the wait-cursor
// count are kept under the engine lock.
#include "idl/LoadingAbort.h"
#include "idl/LumaroUIControls.h"
#include "platform/com/ComPtr.h"

#include <atomic>
#include <functional>

class OsdEngine;

class BusyState {
public:
    // The delay before the wait cursor of a slow page or a script wait appears.
    static constexpr LONG kWaitCursorDelay = 1500;

    explicit BusyState(OsdEngine& engine) : engine_(engine) {}
    BusyState(const BusyState&) = delete;
    BusyState& operator=(const BusyState&) = delete;

    // Raises the nested wait count; the first raise starts the wait cursor's delay.
    void BeginWait();
    // Lowers the nested wait count; at zero hides the delayed cursor and clears the
    // countdown and the stop request.
    void EndWait();
    // The busy state: BeginBusy sets the busy flag and keeps the load's abort, which
    // becomes the cancellable wait, and, counting, raises the wait count, the first raise
    // starting the wait cursor's 1500 ms delay; it gives the abort when counting, else
    // null. EndBusy lowers the count when counting, ends the cancellable wait the abort
    // armed and clears the flag and the abort.
    LoadingAbort* BeginBusy(LoadingAbort* abort, bool count);
    void EndBusy(bool count);
    bool Busy() const { return busy_; }
    LoadingAbort* BusyAbort() const { return busyAbort_; }
    LONG WaitCursorCountdown() const { return waitCursorCountdown_; }
    // 1 while a wait is counted or pending, a page script runs and the user asked to
    // stop the wait.
    HRESULT IsStopRequested(LONG* requested);
    // Asks a wait in a script call to stop: the request is set under the engine lock and
    // WM_USER wakes the wait's loop.
    void RequestStop();

    // The engine's wait cursor, nested.
    void ShowWaitCursorNested(bool show);
    LONG WaitCursorNesting() const { return waitCursorNesting_; }
    // The Direct3D mode records a request for the 3D wait cursor; the other modes show
    // or hide the "waitcursor" control of the current page, else the chrome page's.
    void ShowWaitCursorControl(bool show);
    // The wait cursor of an asynchronous navigation, under the engine lock: arming starts
    // its delay, disarming clears the delay, ending also hides the cursor it showed.
    void ArmAsyncCursor() { asyncCursorCountdown_ = kWaitCursorDelay; }
    void DisarmAsyncCursor() { asyncCursorCountdown_ = 0; }
    void EndAsyncCursor();
    // Advances the two wait cursors' delays by elapsed milliseconds and shows a cursor
    // whose delay ran out (the tick, under the engine lock).
    void CountDownCursors(DWORD elapsed);

    // Script-call depth: raised around every call into a page script.
    LONG ScriptCallDepth() const { return scriptCallDepth_; }
    void RaiseScriptCallDepth() { ++scriptCallDepth_; }
    void LowerScriptCallDepth() { --scriptCallDepth_; }

    // The current page's loading indicator "loadingprogress" (BusyStateLoadingIndicator.cpp),
    // nested: the first begin shows it at 0.1 and clears the stop request, the matching
    // end shows 1.0 and hides it; an update moves it a step nearer to 1.0.
    void BeginLoadingProgress();
    void EndLoadingProgress();
    void UpdateLoadingProgress();
    // The indicator itself, or null; hiding it leaves the nesting alone.
    ComPtr<ILumaroProgress> LoadingIndicator() const;
    void HideLoadingIndicator();
    // Hides the loading indicator and finishes the current page's wait windows; with no
    // wait counted, or with force, the wait state goes too. The stop request is cleared.
    void HideLoadingProgress(bool force);
    bool PendingWait() const { return loadingNesting_ > 0; }

    // A wait is counted or pending while a page script runs.
    bool WaitingInScript() const { return (nestedWaitCount_ > 0 || PendingWait()) && scriptCallDepth_ > 0; }
    // A wait that vmsgStop, vmsgClear and vmsgBack cancel through the callback; an empty
    // callback ends it.
    void SetCancellableWait(std::function<void()> cancel) { cancelWait_ = std::move(cancel); }
    bool HasCancellableWait() const { return static_cast<bool>(cancelWait_); }
    // Runs the cancellable wait's callback (which may end the wait and drop itself);
    // false without one.
    bool CancelWait();

private:
    OsdEngine& engine_;
    std::atomic<LONG> loadingNesting_{0};
    bool busy_ = false;
    LoadingAbort* busyAbort_ = nullptr;
    std::atomic<LONG> nestedWaitCount_{0};
    std::atomic<bool> stopWaitRequest_{false};
    std::atomic<LONG> scriptCallDepth_{0};
    LONG waitCursorNesting_ = 0;
    LONG asyncCursorCountdown_ = 0;
    bool asyncCursorShown_ = false;
    LONG waitCursorCountdown_ = 0;
    bool waitCursorShown_ = false;
    std::function<void()> cancelWait_;
};

// Raises the engine's script-call depth for its scope, lowered on every exit path.
class ScriptCallDepthScope {
public:
    explicit ScriptCallDepthScope(BusyState& waits) : waits_(waits) { waits_.RaiseScriptCallDepth(); }
    ~ScriptCallDepthScope() { waits_.LowerScriptCallDepth(); }
    ScriptCallDepthScope(const ScriptCallDepthScope&) = delete;
    ScriptCallDepthScope& operator=(const ScriptCallDepthScope&) = delete;

private:
    BusyState& waits_;
};
