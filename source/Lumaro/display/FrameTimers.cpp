// The frame's timers and what they drive: the ticks of the current engine and the player
// with the picture of each display method, the idle accounting (cursor auto-hide, the
// attract demo, the screen-saver event), activation and the Direct3D device's recovery.
#include "Lumaro/display/DisplayDeviceLog.h"
#include "Lumaro/display/FullScreenFrame.h"
#include "Lumaro/player/PlayerHostInterface.h"
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "common/TraceLog.h"
#include "idl/LumaroPlayer.h"
#include "idl/Vmsg.h"
#include "platform/com/Bstr.h"
#include "platform/d3d/D3D9Types.h"
#include "platform/screen/Cursor.h"
#include "platform/screen/Focus.h"
#include "platform/window/Messages.h"

#include <algorithm>
#include <atomic>

namespace {

// The Xcard tick pushes a subtitle picture every 500 ms; one count for the process.
std::atomic<LONG> xcardSubtitleClock{0};
// In milliseconds; with Xcard ticks of 100 ms a subtitle push is tried at every fifth tick.
constexpr LONG kSubtitlePeriod = 500;
// The tick lengths are nominal. They are handed to the engine, the player and the idle accounting
// as elapsed time without measuring, so late timer messages make those clocks run slow.
constexpr DWORD kDirect3DTick = 66;
constexpr DWORD kOverlayTick = 66;
constexpr DWORD kXcardTick = 100;
constexpr LONG kDemoStepMilliseconds = 1000;

} // namespace

bool FullScreenFrame::AnimationDisabled(OsdEngine& engine)
{
    // Starts as FALSE, so a call that writes nothing counts as animation being on.
    BOOL disabled = FALSE;
    engine.Draw().IsAnimationDisabled(&disabled);
    return disabled != FALSE;
}

LRESULT FullScreenFrame::OnTimer(UINT_PTR id)
{
    // EnableRendering sets this flag. Until then no timer does its work, and the one-shot timers
    // below are not killed either, so they fire again later.
    if (!timersStarted_)
        return 0;
    switch (id) {
    case kLayoutTimer:
        // A window timer repeats until it is killed; killing it here makes it run once.
        KillTimer(window_, kLayoutTimer);
        if (playerHost_) {
            if (DisplayMethod() != osmXcard)
                UpdateLayout();
            playerHost_->FitVideoWindow();
        }
        break;
    case kDeviceCheckTimer: {
        // While a reset is under way this timer must not start a second one, and after a display
        // failure the window is closing anyway.
        if (displayFailed_ || deviceResetting_)
            break;
        ComPtr<ID3DPresenter> presenter;
        if (FAILED(Presenter(presenter.GetAddressOf())))
            break;
        LONG needsRecovery = 0;
        LONG recreate = 0;
        {
            FpuPrecisionGuard guard;
            presenter->CheckDevice(&needsRecovery, &recreate);
        }
        if (!needsRecovery)
            break;
        // Stops the Direct3D ticks until ResetDevice succeeds. The rebind flag makes
        // HandOverToMainEngine give the main engine the new device if the start-up screen is still
        // up.
        deviceLost_ = true;
        deviceRebind_ = true;
        // A full-screen device that was only lost comes back by entering full screen
        // again without topmost, so that the window switched to can show.
        if (!recreate && IsFullScreen())
            SetFullScreen(TRUE, TRUE, FALSE);
        else
            ResetDevice(TRUE);
        break;
    }
    case kDirect3DTickTimer: {
        if (displayFailed_ || deviceResetting_ || deviceLost_)
            break;
        ComPtr<ID3DPresenter> presenter;
        Presenter(presenter.GetAddressOf());
        ComPtr<IDirect3DDevice9> device;
        if (presenter)
            presenter->GetDevice(device.GetAddressOf());
        OsdEngine* engine = nullptr;
        LONG code = 0;
        // Without a device neither the engine nor the idle accounting advances; the player is
        // still ticked.
        if (device) {
            engine = CurrentEngine();
            OnIdleTick(kDirect3DTick);
            if (engine)
                engine->Tick(device.Get(), kDirect3DTick, &code);
            // The reference is let go before the player ticks and the presenter composes, so this
            // method doesn't keep the device alive through them.
            device.Reset();
        }
        if (playerHost_)
            playerHost_->Tick(kDirect3DTick);
        if (!minimized_ && presenter) {
            FpuPrecisionGuard guard;
            // A player that is not quiet may show a picture of its own (a slideshow, a
            // film starting): frames keep coming. Otherwise only what changed is shown.
            presenter->SetPlayerShowing(playerHost_ && !playerHost_->IsQuiet() ? TRUE : FALSE);
            presenter->Compose();
            // Only the main engine's frames are counted; those of the start-up engine are not.
            if (engine && engine == mainEngine_.get())
                firstFrames_.FrameShown(code != 0);
        }
        break;
    }
    case kOverlayTickTimer: {
        LONG playerMode = playermodeSingle;
        if (player_ && SUCCEEDED(player_->GetPlayerMode(&playerMode))) {
            const bool videoCd = playerMode == playermodeVCD;
            // The layers are invalidated only when the player enters or leaves video CD mode. A
            // failed query keeps the last known state.
            if (videoCd != videoCd_) {
                if (OsdEngine* engine = CurrentEngine())
                    engine->Frame().InvalidateLayers();
                videoCd_ = videoCd;
            }
        }
        OsdEngine* engine = CurrentEngine();
        OnIdleTick(kOverlayTick);
        LONG code = 0;
        if (engine)
            engine->Tick(nullptr, kOverlayTick, &code);
        if (playerHost_)
            playerHost_->Tick(kOverlayTick);
        // A minimised frame skips only the picture: engine, player and idle accounting go on.
        if (!minimized_) {
            PresentFrame(kPresentRefresh, FALSE);
            if (engine && engine == mainEngine_.get())
                firstFrames_.FrameShown(code != 0);
        }
        break;
    }
    case kXcardTickTimer: {
        OsdEngine* engine = CurrentEngine();
        OnIdleTick(kXcardTick);
        LONG kind = 0;
        if (engine)
            engine->Tick(nullptr, kXcardTick, &kind);
        BOOL flag = FALSE;
        // The sum returned by += is the one tested, so exactly one tick sees the period reached:
        // 100, 200, 300, 400, then 500, which goes back to 0.
        if ((xcardSubtitleClock += static_cast<LONG>(kXcardTick)) >= kSubtitlePeriod) {
            xcardSubtitleClock = 0;
            // A pushed subtitle replaces the kind the engine asked for, and also counts as a
            // change for FrameShown below.
            if (playerHost_ && playerHost_->PushSubtitleFrame()) {
                kind = 1;
                flag = TRUE;
            }
        }
        if (playerHost_)
            playerHost_->Tick(kXcardTick);
        // An engine with nothing to show gives 0, which becomes 1, so this method presents at
        // every tick.
        PresentFrame(kind != 0 ? kind : 1, flag);
        if (engine && engine == mainEngine_.get())
            firstFrames_.FrameShown(kind != 0);
        break;
    }
    case kPlayerTimer:
        if (playerHost_)
            playerHost_->PollDiscTimers();
        break;
    case kFullScreenAgainTimer:
        // Set by OnActivate 100 ms earlier and meant to run once. The frame may have left full
        // screen since, hence the check.
        KillTimer(window_, kFullScreenAgainTimer);
        if (IsFullScreen())
            SetFullScreen(TRUE, TRUE, FALSE);
        break;
    default:
        break;
    }
    return 0;
}

HRESULT FullScreenFrame::EnableRendering()
{
    // Held until the return, so the engine whose animation setting was read is also the one
    // presented.
    CriticalSectionLock hold(frameLock_);
    bool noAnimation = false;
    if (currentEngine_) {
        currentEngine_->ShowOSD(VARIANT_TRUE);
        noAnimation = AnimationDisabled(*currentEngine_);
    }
    PresentFrame(noAnimation ? kPresentRefresh : kPresentFadeIn, FALSE);
    // The Direct3D method shows its frames at its ticks only.
    if (DisplayMethod() != osmVMR9 && currentEngine_ && currentEngine_ == mainEngine_.get())
        firstFrames_.FrameShown(true);
    // Set last, so the timers begin their work only after the first picture.
    timersStarted_ = true;
    return S_OK;
}

void FullScreenFrame::OnIdleTick(DWORD elapsed)
{
    const LONG milliseconds = static_cast<LONG>(elapsed);
    // 0 means that no countdown runs, so the hiding below happens once per countdown. The
    // remainder is clamped: 34 ms left minus a 66 ms tick gives 0.
    if (cursorCountdown_ != 0) {
        cursorCountdown_ = std::max<LONG>(0, cursorCountdown_ - milliseconds);
        if (cursorCountdown_ == 0) {
            OsdEngine* engine = nullptr;
            {
                CriticalSectionLock hold(frameLock_);
                // The system's ShowCursor changes a counter rather than a state. Calling it only
                // when cursorShown_ changes keeps that counter balanced with ShowCursor below.
                if (cursorShown_) {
                    ::ShowCursor(FALSE);
                    cursorShown_ = false;
                }
                engine = currentEngine_;
            }
            // Called after the lock is released; only the pointer was read under it.
            if (engine)
                engine->Input().ShowChrome(false);
        }
    }

    if (!demoScript_.empty()) {
        if (demoActive_) {
            demoStepTime_ += milliseconds;
            // Steps end on whole ticks: at 66 ms a step lasts 16 ticks, or 1056 ms.
            if (demoStepTime_ >= kDemoStepMilliseconds) {
                demoStepTime_ = 0;
                ++demoStep_;
                // Past the last entry the demo starts over. An entry of 0 sends nothing and so
                // works as a pause of one step.
                if (demoStep_ >= static_cast<LONG>(demoScript_.size()))
                    StartDemo();
                else if (demoScript_[static_cast<size_t>(demoStep_)] != 0)
                    SendCommand(demoScript_[static_cast<size_t>(demoStep_)]);
            }
        } else {
            demoIdleTime_ += milliseconds;
            // The timeout is in seconds, compared after a whole division: with 60, the demo starts
            // at the first tick that reaches 60000 ms.
            if (demoIdleTime_ / 1000 >= demoTimeout_)
                StartDemo();
        }
    }

    // Read at every tick, so a changed setting takes effect at once; 0 or less switches the event
    // off. With 5 the event comes after 300 s of idle time.
    const LONG timeoutMinutes = static_cast<LONG>(Settings::MainProcessRecord().screenSaverTimeoutMinute);
    if (IsFullScreen() && timeoutMinutes > 0 && !screenSaverFiring_ && !screenSaverActive_ && playerHost_
        && playerHost_->IsQuiet()) {
        screenSaverIdleTime_ += milliseconds;
        if (screenSaverIdleTime_ / 1000 >= timeoutMinutes * 60) {
            // Raised on every tick until input comes or a condition fails: the idle time
            // stays.
            OsdEngine* engine = CurrentEngine();
            // Script run by the event may lead to another tick before it returns; the flag keeps
            // that one from raising the event again.
            screenSaverFiring_ = true;
            if (engine) {
                Bstr name(L"player.startscreensaver");
                engine->Script().FireUpdateEvent(name.Get());
            }
            screenSaverFiring_ = false;
        }
        return;
    }
    // Reached whenever one of the conditions fails, so the idle time has to build up from zero
    // again.
    screenSaverIdleTime_ = 0;
}

void FullScreenFrame::StartDemo()
{
    demoActive_ = true;
    // OnIdleTick increments before it reads, so -1 makes entry 0 the first one sent, one step from
    // now.
    demoStep_ = -1;
    demoStepTime_ = 0;
    SendCommand(vmsgStop);
    SendCommand(vmsgStop);
    OsdEngine* engine = CurrentEngine();
    if (!engine)
        return;
    // The recorded commands assume a known starting place: the bottom page with the first item of
    // its main menu selected. If the page or menu can't be found the demo still runs, from
    // wherever the engine is.
    engine->Pages().GoBottom();
    const int index = engine->Pages().CurrentIndex();
    if (index < 0 || static_cast<size_t>(index) >= engine->Pages().StackSize())
        return;
    Page* page = engine->Pages().StackEntry(static_cast<size_t>(index))->page;
    if (!page)
        return;
    // Both guards last until the method returns and so cover the focus and selection changes
    // below.
    PageHold hold(*page);
    ScriptContextScope context(*engine, page->Entry());
    page->SetFocus(L"mainmenu");
    ComPtr<ILumaroControl> control;
    ComPtr<ILumaroMenu> menu;
    if (SUCCEEDED(page->GetControl(L"mainmenu", control.GetAddressOf())) && control
        && SUCCEEDED(control->QueryInterface(ILumaroMenu::Iid, reinterpret_cast<void**>(menu.GetAddressOf()))) && menu)
        menu->SetSelection(0);
}

void FullScreenFrame::StopDemo()
{
    // The idle counts are cleared even when no demo runs, which is how input postpones both the
    // demo and the screen saver. The rest applies only while the screen saver is active.
    demoIdleTime_ = 0;
    demoActive_ = false;
    demoStepTime_ = 0;
    screenSaverIdleTime_ = 0;
    if (!screenSaverActive_)
        return;
    if (playerHost_)
        playerHost_->CloseSideVideo();
    bool noAnimation = false;
    {
        CriticalSectionLock hold(frameLock_);
        if (currentEngine_) {
            currentEngine_->ShowOSD(VARIANT_TRUE);
            noAnimation = AnimationDisabled(*currentEngine_);
        }
    }
    // The overlay and Direct3D methods bring the interface back at their next tick; for Xcard it
    // is presented here so that the fade can be chosen.
    if (DisplayMethod() == osmXcard)
        PresentFrame(noAnimation ? kPresentRefresh : kPresentFadeIn, FALSE);
    screenSaverActive_ = false;
}

void FullScreenFrame::SendCommand(LONG code)
{
    OsdEngine* engine = CurrentEngine();
    // Without an engine the command is dropped.
    if (!engine)
        return;
    LONG handled = 0;
    LONG kind = 0;
    engine->Input().OnCommand(code, &handled, &kind);
    // The engine reports in kind how its picture changed; 0 means there is nothing to present.
    if (DisplayMethod() == osmXcard && kind != 0)
        PresentFrame(kind, FALSE);
}

HRESULT FullScreenFrame::StartScreenSaver(BOOL playVideo)
{
    if (playVideo && playerHost_)
        playerHost_->PlaySideVideo(screenSaverVideo_.c_str());
    // Set with or without a video. It keeps OnIdleTick from raising the event again and tells
    // StopDemo that there is a screen saver to end.
    screenSaverActive_ = true;
    bool noAnimation = false;
    {
        CriticalSectionLock hold(frameLock_);
        if (currentEngine_) {
            currentEngine_->ShowOSD(VARIANT_FALSE);
            noAnimation = AnimationDisabled(*currentEngine_);
        }
    }
    if (DisplayMethod() == osmXcard)
        PresentFrame(noAnimation ? kPresentRefresh : kPresentFadeOut, FALSE);
    return S_OK;
}

void FullScreenFrame::ShowCursor(BOOL show)
{
    OsdEngine* engine = nullptr;
    {
        CriticalSectionLock hold(frameLock_);
        // Showing restarts the countdown even when the cursor is already visible, so repeated
        // calls keep it on screen. Hiding sets 0, which stops the countdown.
        cursorCountdown_ = show ? kCursorHideMilliseconds : 0;
        if (cursorShown_ != (show != FALSE)) {
            cursorShown_ = show != FALSE;
            ::ShowCursor(show);
        }
        engine = currentEngine_;
    }
    if (engine)
        engine->Input().ShowChrome(show != FALSE);
}

HRESULT FullScreenFrame::OnActivate(BOOL active, BOOL deferred)
{
    if (active) {
        // Coming back within the 100 ms cancels the pending switch to a full screen below other
        // windows.
        KillTimer(window_, kFullScreenAgainTimer);
        if (IsFullScreen()) {
            SetFullScreen(TRUE, FALSE, FALSE);
            SetForegroundWindow(hostWindow_);
        }
    } else if (deferred) {
        // Alt+Tab: stay full screen below the window switched to.
        if (IsFullScreen())
            SetFullScreen(TRUE, TRUE, FALSE);
    } else {
        KillTimer(window_, kFullScreenAgainTimer);
        // Not done at once: the timer handler enters full screen again without topmost, provided
        // the frame is still full screen and was not activated meanwhile.
        SetTimer(window_, kFullScreenAgainTimer, 100, nullptr);
    }
    return S_OK;
}

HRESULT FullScreenFrame::ResetDevice(BOOL withPlayer)
{
    // After a display failure nothing is tried, and S_OK spares the caller a second error.
    if (displayFailed_)
        return S_OK;
    ComPtr<ID3DPresenter> presenter;
    const HRESULT found = Presenter(presenter.GetAddressOf());
    if (FAILED(found))
        return found;
    // Keeps the device check and the Direct3D tick out while the reset runs, should their timer
    // messages be handled meanwhile.
    deviceResetting_ = true;
    LONG pausedState = 0;
    if (withPlayer && playerHost_)
        playerHost_->HaltGraph(&pausedState);
    HRESULT hr;
    {
        FpuPrecisionGuard guard;
        hr = presenter->ResetDevice(withPlayer);
    }
    // A failed reset leaves the flag set, so the Direct3D ticks stay off and the device-check
    // timer can try again.
    if (SUCCEEDED(hr))
        deviceLost_ = false;
    OnDisplayFailure(hr);
    if (withPlayer && playerHost_)
        playerHost_->ResumeGraph(pausedState);
    deviceResetting_ = false;
    return hr;
}

void FullScreenFrame::OnDisplayFailure(HRESULT result)
{
    // Callers pass results of every kind, successes included; only the two out-of-memory codes
    // count as a display failure.
    if (result != E_OUTOFMEMORY && result != D3DERR_OUTOFVIDEOMEMORY)
        return;
    LogDisplayDevices(GetTraceLog());
    displayFailed_ = true;
    // Posted, so the caller finishes first: ResetDevice, for one, still resumes the player's graph
    // before the window closes.
    PostMessageW(hostWindow_, WM_CLOSE, 0, 0);
}
