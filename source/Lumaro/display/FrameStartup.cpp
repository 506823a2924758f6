// The start-up screen and the engines' start: while the interface thread loads the main
// engine at the lowest priority, a thread of its own animates the start-up engine's
// progress bar, then winds the screen down and hands it to the main engine.
#include "Lumaro/display/FullScreenFrame.h"
#include "Lumaro/display/StartupControls.h"
#include "Lumaro/display/StepPacer.h"
#include "Lumaro/library/AppObject.h"
#include "Lumaro/player/PlayerHostInterface.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "common/StartStages.h"
#include "common/TraceLog.h"
#include "idl/LumaroPlayer.h"
#include "platform/com/AsciiCase.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Wait.h"
#include "platform/window/Messages.h"

namespace {

// Milliseconds per animation step, also given to each engine tick as its elapsed time. At 50 ms
// the 60 steps of the first phase take 3 s and the 40 of the second 2 s.
constexpr DWORD kStartupStep = 50;
constexpr DWORD kFailedStartupPoll = 100;
// Milliseconds between two questions to the application object whether its library is ready.
constexpr DWORD kReadyPoll = 1000;
constexpr int kPhaseOneSteps = 60;
constexpr int kPhaseTwoSteps = 40;
constexpr float kPhaseOneRate = 0.013333334f;
// The second phase starts where step 60 of the first would have been (60 * 0.013333334 = 0.8), so
// the bar doesn't jump between them.
constexpr float kPhaseTwoStart = 0.8f;
constexpr float kPhaseTwoRate = 0.00375f;
// What the library object answers when its library needs a re-index, and when it
// cannot open the library otherwise.
constexpr HRESULT kStoreNeedsReindex = static_cast<HRESULT>(0x888903E9);
constexpr HRESULT kStoreOpenFailed = static_cast<HRESULT>(0x888903E8);

// Find uses one index for this array and for texts_, with a fixed count of three: a name added
// here needs both of them changed.
constexpr const wchar_t* kStartupTexts[] = {L"progress", L"copyright", L"lumarooverlay"};

} // namespace

// ---- The start-up page's controls ----

void StartupControls::Find(OsdEngine& engine)
{
    const int index = engine.Pages().CurrentIndex();
    Page* page = index >= 0 && static_cast<std::size_t>(index) < engine.Pages().StackSize()
        ? engine.Pages().StackEntry(index)->page
        : nullptr;
    // Without a current page the controls found before stay as they are, and the other methods do
    // nothing for a control that is null.
    if (!page)
        return;
    for (int i = 0; i < 3; ++i)
        page->GetControl(kStartupTexts[i], texts_[i].ReleaseAndGetAddressOf());
    ComPtr<ILumaroControl> bar;
    // The page gives a general control. Only its progress interface has SetCurrent, so a control
    // that lacks it leaves no bar to move or hide.
    if (SUCCEEDED(page->GetControl(L"progressbar", bar.GetAddressOf())) && bar)
        bar->QueryInterface(ILumaroProgress::Iid, reinterpret_cast<void**>(bar_.ReleaseAndGetAddressOf()));
}

void StartupControls::ShowTexts(bool visible)
{
    for (const ComPtr<ILumaroControl>& text : texts_)
        if (text)
            text->put_visible(visible ? VARIANT_TRUE : VARIANT_FALSE);
}

void StartupControls::SetProgress(float value)
{
    if (bar_)
        bar_->SetCurrent(value, VARIANT_FALSE);
}

void StartupControls::HideBar()
{
    if (bar_)
        bar_->put_visible(VARIANT_FALSE);
}

// Drops the references, after which the other methods have nothing to act on until Find runs
// again.
void StartupControls::Release()
{
    for (ComPtr<ILumaroControl>& text : texts_)
        text = nullptr;
    bar_ = nullptr;
}

// ---- The start-up thread ----

HRESULT FullScreenFrame::StartStartupThread()
{
    // The handle is kept for StopStartupThread, which waits on it and closes it.
    startupThread_ = CreateThread(nullptr, 0, StartupThreadProc, this, 0, &startupThreadId_);
    if (!startupThread_)
        return 0;
    // Blocks the caller until the new thread sets the event, either because its engine failed to
    // start or at the first step of the progress bar. A wait that succeeds gives 0, which is also
    // S_OK.
    return static_cast<HRESULT>(WaitForSingleObject(readyEvent_.Get(), INFINITE));
}

DWORD FullScreenFrame::StartupThreadProc(void* frame)
{
    static_cast<FullScreenFrame*>(frame)->RunStartupScreen();
    return 0;
}

void FullScreenFrame::SignalMainEngineReady()
{
    // The flag goes before the event, so that a step woken by the event already finds it set.
    // Without an event the thread notices the flag after its current sleep, at most one step
    // later.
    startupStop_ = true;
    if (startupWake_)
        SetEvent(startupWake_.Get());
}

HRESULT FullScreenFrame::StopStartupThread()
{
    SignalMainEngineReady();
    if (startupThread_) {
        // The thread isn't cut short: startupAbort_ is not set here, so a screen still showing
        // plays its whole wind-down first, 24 steps or about 1.2 s. The caller must not hold the
        // frame lock, because the thread takes it in HandOverToMainEngine and the two would wait
        // for each other.
        WaitForSingleObject(startupThread_, INFINITE);
        CloseHandle(startupThread_);
    }
    startupThread_ = nullptr;
    startupThreadId_ = 0;
    return S_OK;
}

void FullScreenFrame::SetStartupControls(std::unique_ptr<StartupControls> controls)
{
    startupControls_ = std::move(controls);
}

void FullScreenFrame::TickStartupEngine(ID3DPresenter* presenter, DWORD elapsed, LONG presentKind)
{
    ComPtr<IDirect3DDevice9> device;
    // Without a presenter the device stays null and the engine is ticked without one.
    if (presenter)
        presenter->GetDevice(device.GetAddressOf());
    LONG code = 0;
    startupEngine_->Tick(device.Get(), elapsed, &code);
    // Lives until the method returns, so it covers both the presenting and the composing.
    FpuPrecisionGuard guard;
    PresentFrame(presentKind, FALSE);
    if (presenter)
        presenter->Compose();
}

void FullScreenFrame::RunStartupScreen()
{
    // The interface thread is busy loading the main engine meanwhile; the high priority keeps the
    // animation even.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    ComPtr<ID3DPresenter> presenter;
    // With the other display methods the presenter stays null, and the methods it is handed to
    // check for that.
    if (DisplayMethod() == osmVMR9)
        Presenter(presenter.GetAddressOf());
    if (FAILED(InitStartupEngine())) {
        // StartStartupThread waits without a time limit, so a failed start has to release it too.
        // The thread then shows nothing and polls until the main engine is ready, and still hands
        // over to it.
        SetEvent(readyEvent_.Get());
        while (!startupStop_)
            Sleep(kFailedStartupPoll);
        startupAbort_ = true;
    } else {
        ShowStartupScreen(presenter.Get());
    }
    // When the frame is closing, the current engine is left as it is and no rendering message is
    // posted.
    if (!closing_)
        HandOverToMainEngine(presenter.Get());
    startupEngine_->StopWorkerThreads(false);
}

void FullScreenFrame::ShowStartupScreen(ID3DPresenter* presenter)
{
    if (!startupControls_)
        startupControls_ = std::make_unique<StartupControls>();
    StartupControls& controls = *startupControls_;
    OsdEngine& engine = *startupEngine_;
    engine.Frame().SetVideoLayout(0, 0);
    if (playerHost_)
        playerHost_->Resume(0);
    // Find must come before ShowTexts, which acts only on the controls already found.
    controls.Find(engine);
    controls.ShowTexts(true);
    engine.SetOsdVisible(true);
    // The steps keep their 50 ms: a tick's drawing comes out of the next step's sleep, so
    // that the phases and the wind-down last as long on a large screen as on a small one.
    // The main engine's readiness wakes the step that sleeps: the wind-down starts then.
    StepPacer pacer(
        kStartupStep, [] { return GetTickCount(); },
        [this](DWORD milliseconds) {
            if (!startupWake_) {
                Sleep(milliseconds);
                return true;
            }
            // True when the step slept its full time, false when the event cut it short.
            return WaitForSingleObject(startupWake_.Get(), milliseconds) != WAIT_OBJECT_0;
        });
    const auto step = [&] {
        pacer.Wait();
        TickStartupEngine(presenter, kStartupStep, kPresentRefresh);
    };
    // The first picture is drawn before any wait, faded in unless the engine has animation
    // switched off.
    TickStartupEngine(presenter, kStartupStep, AnimationDisabled(engine) ? kPresentRefresh : kPresentFadeIn);
    LogStartStage(L"start-up screen shown");

    // The bar fills to about 0.79 in three seconds; the ready event goes with the first
    // step, whatever the flags say.
    for (int i = 0; i < kPhaseOneSteps; ++i) {
        // The flags are looked at from the second step on. Leaving before the first would skip the
        // ready event, and StartStartupThread would wait for ever.
        if (i > 0 && (startupStop_ || startupAbort_))
            break;
        pacer.Wait();
        if (i == 0)
            SetEvent(readyEvent_.Get());
        // Step 30 gives 0.4 and the last one, step 59, about 0.787.
        controls.SetProgress(static_cast<float>(i) * kPhaseOneRate);
        TickStartupEngine(presenter, kStartupStep, kPresentRefresh);
    }
    // Then slowly towards 0.95, and waits there for the main engine.
    for (int j = 0; j < kPhaseTwoSteps && !startupStop_ && !startupAbort_; ++j) {
        pacer.Wait();
        // The last step, j = 39, gives 0.8 + 39 * 0.00375 = 0.94625.
        controls.SetProgress(kPhaseTwoStart + static_cast<float>(j) * kPhaseTwoRate);
        TickStartupEngine(presenter, kStartupStep, kPresentRefresh);
    }
    while (!startupStop_ && !startupAbort_)
        step();

    // The wind-down: the full bar, then the bar goes, then the texts.
    if (!startupAbort_) {
        // The full bar stays for 10 steps (500 ms), the texts alone for 4 (200 ms) and the empty
        // screen for 10 more. An abort ends each loop before its next step.
        controls.SetProgress(1.0f);
        for (int k = 0; k < 10 && !startupAbort_; ++k)
            step();
        controls.HideBar();
        for (int k = 0; k < 4 && !startupAbort_; ++k)
            step();
        controls.ShowTexts(false);
        for (int k = 0; k < 10 && !startupAbort_; ++k)
            step();
    }
    if (!startupAbort_) {
        engine.SetOsdVisible(false);
        TickStartupEngine(presenter, kStartupStep, AnimationDisabled(engine) ? kPresentRefresh : kPresentFadeOut);
        xcardOsd_.WaitIdle();
    }
    // Reached after an abort as well, so the control references are gone before the hand-over
    // releases the engine's device.
    controls.Release();
}

void FullScreenFrame::HandOverToMainEngine(ID3DPresenter* presenter)
{
    {
        // Changing the current engine and moving the device happen under one lock, so code that
        // reads currentEngine_ under it can't see a half-done hand-over.
        CriticalSectionLock hold(frameLock_);
        currentEngine_ = mainEngine_.get();
        // The start-up engine draws no more. Its device objects hold the device's
        // surface on the window, and a window takes one surface: a device made later
        // for it (full screen and back, a lost device) could not show otherwise.
        startupEngine_->Frame().ReleaseDevice();
        // InitMainEngine bound the main engine to the device of that moment. When a rebind is
        // wanted, it lets that one go first and then takes the presenter's present device.
        if (deviceRebind_ && presenter) {
            ComPtr<IDirect3DDevice9> device;
            presenter->GetDevice(device.GetAddressOf());
            mainEngine_->Frame().ReleaseDevice();
            OnDisplayFailure(mainEngine_->Frame().SetDevice(device.Get()));
        }
        mainEngine_->Input().SetMaximized(IsFullScreen() != 0);
    }
    UpdateLayout();
    if (playerHost_)
        playerHost_->Resume(0);
    // Posted, not sent: the interface thread may be waiting for this thread in StopStartupThread,
    // and a sent message would block both.
    PostMessageW(window_, kEnableRenderingMessage, 0, 0);
    LogStartStage(L"start-up screen closed");
}

// ---- The engines' start ----

HRESULT FullScreenFrame::LoadLanguages(OsdEngine& engine)
{
    if (FAILED(engine.Resources().LoadStringTables(languageName_, false)))
        return kLanguageFailed;
    // English is loaded as a second set of tables unless it is the chosen language, compared
    // without regard to case. Either load failing fails the whole start.
    if (!EqualsIgnoringAsciiCase(languageName_, L"English")
        && FAILED(engine.Resources().LoadStringTables(L"English", true)))
        return kLanguageFailed;
    return S_OK;
}

void FullScreenFrame::SetStartViewport(OsdEngine& engine)
{
    // The Xcard picture has its own fixed size, used for all three size pairs whatever the window
    // measures.
    if (DisplayMethod() == osmXcard) {
        engine.Frame().SetViewport(true, 0, aspectRatio_, xcardWidth_, xcardHeight_, xcardWidth_, xcardHeight_,
                                   xcardWidth_, xcardHeight_);
        return;
    }
    const bool full = IsFullScreen() != 0;
    // 0 only for a topmost full screen; 1 for a window and for a full screen that lets other
    // windows above it.
    const LONG windowFlag = !full || (mode_ & kNotTopmostBit) ? 1 : 0;
    engine.Frame().SetViewport(full, windowFlag, aspectRatio_, clientWidth_, clientHeight_, clientWidth_, clientHeight_,
                               monitorWidth_, monitorHeight_);
}

// Runs on the start-up thread. The start values carry no application object, since the library is
// being opened on the other thread at the same time. The order is start, languages, theme,
// viewport, display; a failure in languages or theme returns before the display is set up.
HRESULT FullScreenFrame::InitStartupEngine()
{
    OsdEngine& engine = *startupEngine_;
    OsdEngineStartValues values;
    values.imageCachePath = imageCachePath_;
    values.programFolder = startupFolder_;
    values.pluginFolder = extensionsFolder_;
    std::copy(std::begin(layoutSizes_), std::end(layoutSizes_), values.layoutSizes);
    values.soundVolume = soundVolume_;
    values.debug = debug_ != FALSE;
    engine.Start(values);
    if (HRESULT hr = LoadLanguages(engine); FAILED(hr))
        return hr;
    // The start-up screen always shows the default theme.
    const HRESULT theme = engine.LoadTheme(L"default");
    if (FAILED(theme))
        return kThemeFailed;
    SetStartViewport(engine);
    // No device is bound here for Direct3D: TickStartupEngine passes the presenter's device with
    // each tick.
    if (DisplayMethod() == osmVMR9) {
        ComPtr<ID3DPresenter> presenter;
        if (SUCCEEDED(Presenter(presenter.GetAddressOf()))) {
            FpuPrecisionGuard guard;
            presenter->Compose();
        }
    } else {
        engine.Frame().CreateGdiSurfaces();
        engine.Frame().SetDevice(nullptr);
    }
    return theme;
}

HRESULT FullScreenFrame::InitMainEngine()
{
    OsdEngine& engine = *mainEngine_;
    ComPtr<IPlayerServices> services;
    // The player is optional; without it the application object is created with null services.
    if (player_)
        player_->QueryInterface(IPlayerServices::Iid, reinterpret_cast<void**>(services.GetAddressOf()));
    ComPtr<ILumaro> application;
    HRESULT hr = AppObject::Create(programFolder_, dataFolder_, &frameHost_, services.Get(), hostWindow_,
                                   application.GetAddressOf());
    if (FAILED(hr)) {
        GetTraceLog().Error(hr, L"The application object did not start");
        // Two codes stand for each library failure, and both are answered with the frame's own
        // code. Other errors become kApplicationFailed.
        if (hr == kStoreNeedsReindex || hr == kLibraryNeedsReindex)
            return kLibraryNeedsReindex;
        if (hr == kStoreOpenFailed || hr == kLibraryFailed)
            return kLibraryFailed;
        return kApplicationFailed;
    }
    application_ = application;
    LogStartStage(L"library opened");

    OsdEngineStartValues values;
    values.application = application;
    values.imageCachePath = imageCachePath_;
    values.programFolder = skinFolder_;
    values.pluginFolder = extensionsFolder_;
    values.textSizeOffset = textSizeStep_;
    std::copy(std::begin(layoutSizes_), std::end(layoutSizes_), values.layoutSizes);
    values.soundVolume = soundVolume_;
    values.debug = debug_ != FALSE;
    values.transporterPlacement[0] = transporterX_;
    values.transporterPlacement[1] = transporterY_;
    values.transporterPlacement[2] = static_cast<LONG>(transporterSnap_);
    values.transporterHidden = transporterHidden_ != 0;
    values.firstEngine = true;
    engine.Start(values);
    LogStartStage(L"plug-ins loaded");
    if (hr = LoadLanguages(engine); FAILED(hr))
        return hr;
    engine.Script().LoadGlobalPersist();
    hr = engine.LoadTheme(themeName_);
    if (FAILED(hr))
        return kThemeFailed;
    LogStartStage(L"theme loaded");
    SetStartViewport(engine);
    if (DisplayMethod() == osmVMR9) {
        ComPtr<IDirect3DDevice9> device;
        GetDevice(device.GetAddressOf());
        hr = engine.Frame().SetDevice(device.Get());
        // Reacts only to running out of memory. Any other failure of SetDevice doesn't stop the
        // start here but is returned at the end.
        OnDisplayFailure(hr);
    } else {
        engine.Frame().CreateGdiSurfaces();
        engine.Frame().SetDevice(nullptr);
    }
    // The fonts are made as the engine is bound to its device or surfaces.
    LogStartStage(L"fonts made");
    // Blocks this thread, asking once a second. A failing IsReady ends the loop too, so the wait
    // can't hang on an object that only answers with errors.
    for (VARIANT_BOOL ready = VARIANT_FALSE; SUCCEEDED(application->IsReady(&ready)) && !ready;)
        Sleep(kReadyPoll);
    LogStartStage(L"library ready");
    return hr;
}
