// The frame as an object: its faces and count, its start and end, the host's calls that
// reach the current engine or the presentation chain, the render client, the class
// object and the automation server.
#include "Lumaro/display/FullScreenFrame.h"
#include "Lumaro/display/DisplayDeviceLog.h"
#include "Lumaro/display/FullScreenFrameFactory.h"
#include "Lumaro/display/StartupControls.h"
#include "Lumaro/player/PlayerHostInterface.h"
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/ui/SettingsObject.h"
#include "common/Settings.h"
#include "common/TraceLog.h"
#include "idl/LumaroPlayer.h"
#include "platform/com/Bstr.h"
#include "platform/d3d/Direct3D9.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Wait.h"
#include "platform/screen/Cursor.h"
#include "platform/screen/Focus.h"
#include "platform/screen/Monitors.h"
#include "platform/shell/DropTargets.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "platform/window/WindowPosition.h"

#include <new>

namespace {

constexpr wchar_t kFrameWindowClass[] = L"LumaroFrameWindow";
// The host window's context menu (wParam 0, lParam the mouse message).
constexpr UINT kHostContextMenuMessage = WM_APP + 6;

} // namespace

HRESULT CreateFullScreenFrame(IFullScreenFrame** frame, HWND hostWindow)
{
    return FullScreenFrame::CreateInstance(frame, hostWindow);
}

// Makes the object and its child window only; engines, timers and the presentation chain follow in
// Create. The one reference taken here passes to the caller. On failure it is given back, which
// deletes the object, and *frame stays null.
HRESULT FullScreenFrame::CreateInstance(IFullScreenFrame** frame, HWND hostWindow)
{
    if (!frame)
        return E_POINTER;
    *frame = nullptr;
    auto* created = new (std::nothrow) FullScreenFrame;
    if (!created)
        return E_OUTOFMEMORY;
    created->AddRef();
    created->hostWindow_ = hostWindow;
    WNDCLASSW windowClass{};
    // The window is painted whole on every tick, so only double clicks need a class style.
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.lpszClassName = kFrameWindowClass;
    // The result is not checked: for a second frame the class is already there and the call fails,
    // and a real failure shows up when CreateWindowExW cannot find the class.
    RegisterClassW(&windowClass);
    RECT client{};
    GetClientRect(hostWindow, &client);
    created->window_ =
        CreateWindowExW(0, kFrameWindowClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, client.right - client.left,
                        client.bottom - client.top, hostWindow, nullptr, nullptr, created);
    if (!created->window_) {
        // Read before ReleaseReference, because the destructor it runs makes calls of its own that
        // may replace the last error.
        const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
        created->ReleaseReference();
        GetTraceLog().Error(hr, L"The frame window was not created");
        return FAILED(hr) ? hr : E_FAIL;
    }
    // Built only now because it needs the window's handle. The reference to the frame is a plain
    // one: the target is a member and so does not outlive the frame.
    created->dropTarget_.emplace(created->window_, static_cast<FrameDropHost&>(*created));
    *frame = created;
    return S_OK;
}

FullScreenFrame::FullScreenFrame()
{
    // Starts at the default as well, so demoTimeout_ has a defined value even if the setting's
    // call writes nothing.
    DWORD timeout = 300;
    Settings::GetDword(L"DemoTimeOut", 300, &timeout);
    demoTimeout_ = static_cast<LONG>(timeout);
}

FullScreenFrame::~FullScreenFrame()
{
    // The startup thread has to end before the engines below are destroyed. The wait has no time
    // limit, so the last release of a frame with a running startup thread blocks until that thread
    // is done.
    if (startupThread_) {
        WaitForSingleObject(startupThread_, INFINITE);
        CloseHandle(startupThread_);
        startupThread_ = nullptr;
    }
    xcardOsd_.Close();
    chain_.Release();
    {
        CriticalSectionLock hold(frameLock_);
        // The plain pointer is cleared under the lock before the engines it may point to go, so
        // that CurrentEngine hands out null from here on.
        currentEngine_ = nullptr;
    }
    startupEngine_.reset();
    mainEngine_.reset();
    application_ = nullptr;
    player_ = nullptr;
    if (window_) {
        // Without this the messages of DestroyWindow would reach ProcessWindowMessage of an object
        // that is being destroyed. After Destroy window_ is already null and the block is skipped.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

HRESULT FullScreenFrame::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Each cast selects another base of the object, and the pointers may differ, so an interface
    // must not be returned through the wrong one. IUnknown goes through IRenderClient on each
    // request, since COM clients compare IUnknown pointers to tell whether two objects are the
    // same.
    if (riid == IRenderClient::Iid)
        *object = static_cast<IRenderClient*>(this);
    else if (riid == IDDrawExclModeVideoCallback::Iid)
        *object = static_cast<IDDrawExclModeVideoCallback*>(this);
    else if (riid == IDropTarget::Iid)
        *object = static_cast<IDropTarget*>(this);
    else if (riid == IClassFactory::Iid)
        *object = static_cast<IClassFactory*>(this);
    else if (riid == ILumaroAutomationServer::Iid || riid == IDispatch::Iid)
        *object = static_cast<ILumaroAutomationServer*>(this);
    else if (riid == IUnknown::Iid)
        *object = static_cast<IUnknown*>(static_cast<IRenderClient*>(this));
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG FullScreenFrame::AddRef()
{
    return static_cast<ULONG>(++refCount_);
}

ULONG FullScreenFrame::ReleaseReference()
{
    // Kept in a local variable because refCount_ no longer exists after the delete.
    const LONG count = --refCount_;
    if (count == 0)
        delete this;
    return static_cast<ULONG>(count);
}

// Links window and object: WM_NCCREATE carries the frame in lpCreateParams, which is stored in the
// user data and read back for each later message. Messages that come before that, or after Destroy
// has cleared the user data, find no frame and get the default treatment.
LRESULT FullScreenFrame::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* frame = reinterpret_cast<FullScreenFrame*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!frame || message == WM_NCCREATE || message == WM_NCDESTROY)
        return DefWindowProcW(window, message, wParam, lParam);
    bool handled = false;
    const LRESULT result = frame->ProcessWindowMessage(window, message, wParam, lParam, &handled);
    return handled ? result : DefWindowProcW(window, message, wParam, lParam);
}

// The lock covers the reading of the pointer and is released on return. Methods that must keep the
// engine from being switched during their work, such as GetOsd and OnPaint, hold frameLock_ and
// read currentEngine_ themselves.
OsdEngine* FullScreenFrame::CurrentEngine()
{
    CriticalSectionLock hold(frameLock_);
    return currentEngine_;
}

// Makes both engines from the same links and lets the startup engine be the current one first.
// player_, playerHost_ and hostCallbacks_ are copied into the links, so Create sets them before
// this call.
void FullScreenFrame::MakeEngines()
{
    OsdEngineLinks links;
    links.frame = this;
    links.player = static_cast<IUnknown*>(player_.Get());
    links.settingsFactory =
        MakeSettingsObjectFactory({static_cast<IFullScreenFrame*>(this), playerHost_, hostCallbacks_});
    links.displayMode = static_cast<LONG>(DisplayMethod());
    links.debug = debug_ != FALSE;
    mainEngine_ = std::make_unique<OsdEngine>(links);
    // The second engine takes the links by move, so links must not be used after this line.
    startupEngine_ = std::make_unique<OsdEngine>(std::move(links));
    // The engines are built without the lock; it is taken only to publish the pointer.
    CriticalSectionLock hold(frameLock_);
    currentEngine_ = startupEngine_.get();
}

HRESULT FullScreenFrame::InitXcardOutput()
{
    // Gives the frame one value per pixel, all with the same start value. The factors are widened
    // before the multiplication. GetXcardFrame answers a null buffer until this has run.
    xcardFrame_.assign(static_cast<std::size_t>(xcardWidth_) * static_cast<std::size_t>(xcardHeight_), 0x01000000);
    // The board's own error code is replaced by the frame's single code for a failed output.
    return FAILED(xcardOsd_.SetFrameSize(xcardWidth_, xcardHeight_)) ? kXcardOutputFailed : S_OK;
}

// Starts the frame in a fixed order: parameters, drop registration, player, engines, pop-up
// window, first window switch, timers, and last the presentation chain. Later steps use what
// earlier ones set, for example the engines the player and the chain the pop-up window.
HRESULT FullScreenFrame::Create(const FrameCreateParams& params)
{
    instance_ = params.instance;
    programFolder_ = params.programFolder;
    dataFolder_ = params.dataFolder;
    imageCachePath_ = params.dataFolder + L"Thumbnail.db";
    extensionsFolder_ = params.extensionsFolder;
    skinFolder_ = params.skinFolder;
    startupFolder_ = params.startupFolder;
    themeName_ = params.theme;
    languageName_ = params.language;
    screenSaverVideo_ = params.screenSaverVideo;
    // Only the display method is taken from the parameter. The full-screen bits are added by
    // SetFullScreen further down, from startFullScreen.
    mode_ = params.mode & kDisplayMethodMask;
    textSizeStep_ = params.textSizeStep;
    fullScreenStyleMask_ = params.fullScreenStyleMask;
    clientWidth_ = params.width;
    clientHeight_ = params.height;
    monitorWidth_ = params.monitorWidth;
    monitorHeight_ = params.monitorHeight;
    layoutSizes_[0] = params.layoutWidth;
    layoutSizes_[1] = params.layoutHeight;
    layoutSizes_[2] = params.layoutMaxWidth;
    layoutSizes_[3] = params.layoutMaxHeight;
    soundVolume_ = params.soundVolume;
    debug_ = params.debug;
    transporterX_ = params.transporterX;
    transporterY_ = params.transporterY;
    transporterSnap_ = params.transporterSnap;
    transporterHidden_ = params.transporterHidden;

    // Both events reset themselves and start unsignalled: one signal lets one waiter through, and
    // the first wait blocks until there is one.
    readyEvent_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    startupWake_.Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    // The Xcard board shows no desktop window to drop on.
    if (DisplayMethod() != osmXcard)
        dropTargetRegistered_ = SUCCEEDED(RegisterDragDrop(window_, static_cast<IDropTarget*>(this)));
    // A ratio of 0 asks for the automatic one: 1920 by 1080 gives about 1.78, while the Xcard and
    // an unknown monitor height start at 4:3, which also avoids a division by zero. While
    // automaticAspect_ is set UpdateLayout works the value out again.
    if (params.aspectRatio != 0.0f) {
        aspectRatio_ = params.aspectRatio;
        automaticAspect_ = false;
    } else {
        automaticAspect_ = true;
        aspectRatio_ = DisplayMethod() == osmXcard || params.monitorHeight == 0
            ? 4.0f / 3.0f
            : static_cast<float>(params.monitorWidth) / static_cast<float>(params.monitorHeight);
    }
    // The player is asked for its interface before MakeEngines, which copies it into the engines'
    // links.
    playerHost_ = params.player;
    player_ = nullptr;
    if (playerHost_)
        playerHost_->QueryPlayer(ILumaroPlayer::Iid, reinterpret_cast<void**>(player_.GetAddressOf()));
    hostCallbacks_ = params.hostCallbacks;
    MakeEngines();
    // The pop-up window has to exist before chain_.Create, which gets its handle.
    if (DisplayMethod() == osmVMR9)
        CreatePopupWindow();
    // Forced, because a start in a window matches the fresh mode bits and would otherwise return
    // early, without placing the host window or doing the first layout.
    SetFullScreen(params.startFullScreen, FALSE, TRUE);
    {
        // A pointer that rests where the window opens is reported as a move onto it: not
        // the user's, so it must not take the focus from the page's first control.
        CriticalSectionLock hold(frameLock_);
        GetCursorPos(&lastCursor_);
    }
    // The chain knows its client before it is created, so calls such as OnDeviceCreated find the
    // frame from the beginning.
    chain_.SetRenderClient(static_cast<IRenderClient*>(this));
    // Started before the chain, so the timers run even when chain_.Create fails below.
    StartTimers();
    if (DisplayMethod() != osmVMR9)
        return S_OK;
    HRESULT hr;
    {
        FpuPrecisionGuard guard;
        hr = chain_.Create(window_, popupWindow_);
    }
    if (FAILED(hr)) {
        // The chain's own error goes to OnDisplayFailure and the log, while the caller gets
        // kPresentationFailed whatever the cause was.
        OnDisplayFailure(hr);
        GetTraceLog().Error(hr, L"The presentation chain did not start");
        return kPresentationFailed;
    }
    return S_OK;
}

// The player's timer runs with each display method; the others depend on it. 66 ms gives about 15
// ticks a second for Direct3D and the overlay, 100 ms gives 10 for the Xcard, and the Direct3D
// device is checked once a second.
void FullScreenFrame::StartTimers()
{
    SetTimer(window_, kPlayerTimer, 100, nullptr);
    switch (DisplayMethod()) {
    case osmVMR9:
        SetTimer(window_, kDeviceCheckTimer, 1000, nullptr);
        SetTimer(window_, kDirect3DTickTimer, 66, nullptr);
        break;
    case osmOverlay:
        SetTimer(window_, kOverlayTickTimer, 66, nullptr);
        break;
    case osmXcard:
        SetTimer(window_, kXcardTickTimer, 100, nullptr);
        break;
    default:
        break;
    }
}

void FullScreenFrame::KillTimers()
{
    // The list holds timers of all methods, some of which were not started. KillTimer only reports
    // failure for those, so the method need not be asked. A new timer belongs in this list too.
    for (UINT_PTR id : {kLayoutTimer, kPlayerTimer, kDeviceCheckTimer, kDirect3DTickTimer, kOverlayTickTimer,
                        kXcardTickTimer, kFullScreenAgainTimer})
        KillTimer(window_, id);
}

// Lets the board finish, waits one more second and then closes it. The calling thread is blocked
// all that time, which Destroy and SuspendResume both pass on to their callers.
void FullScreenFrame::CloseXcardOutput()
{
    xcardOsd_.WaitIdle();
    Sleep(1000);
    xcardOsd_.Close();
}

// Ends the frame while others may still hold references to it. First come the sources of new calls
// (drops, timers, the startup thread), then the output, then the engines, and the window last,
// because the earlier steps still use its handle.
HRESULT FullScreenFrame::Destroy()
{
    // The registration holds a reference to the frame.
    if (dropTargetRegistered_) {
        RevokeDragDrop(window_);
        dropTargetRegistered_ = false;
    }
    KillTimers();
    // Both flags are set before StopStartupThread, so that code which looks at them knows of the
    // end while the thread is being stopped.
    startupAbort_ = true;
    closing_ = true;
    player_ = nullptr;
    StopStartupThread();
    // The chain holds the frame's render client in every display method: letting it go
    // here ends that cycle.
    chain_.Release();
    if (DisplayMethod() == osmVMR9) {
        DestroyPopupWindow();
    } else if (DisplayMethod() == osmXcard) {
        CloseXcardOutput();
        xcardFrame_.clear();
        xcardFrame_.shrink_to_fit();
    }
    // The worker threads stop while both engines still exist; only after that is the current
    // pointer cleared and are the engines destroyed.
    if (startupEngine_)
        startupEngine_->StopWorkerThreads(false);
    if (mainEngine_)
        mainEngine_->StopWorkerThreads(true);
    // The engines hold the player, which the host destroys before its last reference to
    // the frame goes: they go now.
    {
        CriticalSectionLock hold(frameLock_);
        currentEngine_ = nullptr;
    }
    startupEngine_.reset();
    mainEngine_.reset();
    application_ = nullptr;
    // The events go after the startup thread has been stopped, so that no wait on them is left in
    // it.
    readyEvent_.Reset();
    startupWake_.Reset();
    // SetFullScreen switched the system's screen saver off on entering full screen. A frame closed
    // in that state gives it back here.
    systemScreenSaver_.Restore(static_cast<OSDScreenMode>(DisplayMethod()));
    if (window_) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
        // Null tells the destructor that the window is already gone.
        window_ = nullptr;
    }
    return S_OK;
}

// Lets go of sound and picture output for a suspend. Before MakeEngines and after Destroy there is
// no main engine, and the call answers S_OK without doing anything.
HRESULT FullScreenFrame::SuspendResume(BOOL resume)
{
    if (!mainEngine_)
        return S_OK;
    if (resume)
        mainEngine_->Resources().OpenSoundDevice();
    else
        mainEngine_->Resources().ReleaseSoundDevice();
    // With Direct3D only the suspend does something here; the device is reset by OnPowerResume.
    // The Xcard output is closed on suspend, with its pause of a second, and gets its frame size
    // again on resume.
    if (DisplayMethod() == osmVMR9 && !resume) {
        mainEngine_->Frame().ReleaseDevice();
    } else if (DisplayMethod() == osmXcard) {
        if (resume)
            xcardOsd_.SetFrameSize(xcardWidth_, xcardHeight_);
        else
            CloseXcardOutput();
    }
    return S_OK;
}

HRESULT FullScreenFrame::OnPowerResume()
{
    if (DisplayMethod() == osmVMR9)
        ResetDevice(TRUE);
    return S_OK;
}

// ---- The presentation chain's render loop ----

HRESULT FullScreenFrame::RenderLoop(IRenderLoop** loop)
{
    *loop = nullptr;
    // Only S_OK together with a pointer counts. Another success code or a null loop becomes
    // E_UNEXPECTED, so callers can use the loop after testing for failure alone. Presenter follows
    // the same rule.
    return chain_.GetRenderLoop(loop) == S_OK && *loop ? S_OK : E_UNEXPECTED;
}

HRESULT FullScreenFrame::Presenter(ID3DPresenter** presenter)
{
    *presenter = nullptr;
    return chain_.GetPresenter(presenter) == S_OK && *presenter ? S_OK : E_UNEXPECTED;
}

// The common first half of the stream calls: gets the loop and turns the player's number into the
// loop's handle. The caller owns the ComPtr, so the loop stays alive during the call that follows.
// A missing loop is reported before an unknown number is looked at.
HRESULT FullScreenFrame::StreamOnLoop(DWORD number, ComPtr<IRenderLoop>& loop, StreamHandle* stream)
{
    if (FAILED(RenderLoop(loop.GetAddressOf())))
        return E_UNEXPECTED;
    return videoStreams_.Find(number, stream);
}

HRESULT FullScreenFrame::AddVideoFilter(IBaseFilter* filter, DWORD* handle)
{
    ComPtr<IRenderLoop> loop;
    if (FAILED(RenderLoop(loop.GetAddressOf())))
        return E_UNEXPECTED;
    // What the caller gets back is the number from the table, not the loop's handle.
    // RemoveVideoFilter and the stream calls expect that number.
    return videoStreams_.Add(loop.Get(), filter, handle);
}

HRESULT FullScreenFrame::RemoveVideoFilter(DWORD handle)
{
    ComPtr<IRenderLoop> loop;
    if (FAILED(RenderLoop(loop.GetAddressOf())))
        return E_UNEXPECTED;
    return videoStreams_.Remove(loop.Get(), handle);
}

HRESULT FullScreenFrame::SetStreamVideoSize(DWORD handle, LONG width, LONG height, float aspect)
{
    ComPtr<IRenderLoop> loop;
    StreamHandle stream = 0;
    const HRESULT hr = StreamOnLoop(handle, loop, &stream);
    return FAILED(hr) ? hr : loop->SetStreamVideoSize(stream, width, height, aspect);
}

HRESULT FullScreenFrame::GetStreamAspect(DWORD handle, float* aspect)
{
    ComPtr<IRenderLoop> loop;
    StreamHandle stream = 0;
    const HRESULT hr = StreamOnLoop(handle, loop, &stream);
    return FAILED(hr) ? hr : loop->GetStreamAspect(stream, aspect);
}

HRESULT FullScreenFrame::SetStreamOutput(DWORD handle, float x, float y, float width, float height, float zoom)
{
    ComPtr<IRenderLoop> loop;
    StreamHandle stream = 0;
    const HRESULT hr = StreamOnLoop(handle, loop, &stream);
    // The casts cut off the fraction towards zero, so 10.9 becomes 10 and -0.5 becomes 0. The zoom
    // keeps its fraction.
    return FAILED(hr) ? hr
                      : loop->SetStreamOutput(stream, static_cast<LONG>(x), static_cast<LONG>(y),
                                              static_cast<LONG>(width), static_cast<LONG>(height), zoom);
}

HRESULT FullScreenFrame::GetStreamVideoSize(DWORD handle, LONG* width, LONG* height)
{
    ComPtr<IRenderLoop> loop;
    StreamHandle stream = 0;
    const HRESULT hr = StreamOnLoop(handle, loop, &stream);
    return FAILED(hr) ? hr : loop->GetStreamVideoSize(stream, width, height);
}

HRESULT FullScreenFrame::CaptureStreamFrame(DWORD handle, DWORD* size, BYTE** data)
{
    // The other display methods are turned away before the number is looked up.
    if (DisplayMethod() != osmVMR9)
        return E_FAIL;
    ComPtr<IRenderLoop> loop;
    StreamHandle stream = 0;
    const HRESULT hr = StreamOnLoop(handle, loop, &stream);
    return FAILED(hr) ? hr : loop->CaptureStreamFrame(stream, size, data);
}

HRESULT FullScreenFrame::GetDevice(IDirect3DDevice9** device)
{
    if (!device)
        return E_POINTER;
    *device = nullptr;
    ComPtr<ID3DPresenter> presenter;
    if (FAILED(Presenter(presenter.GetAddressOf())))
        return E_UNEXPECTED;
    return presenter->GetDevice(device);
}

// ---- Calls that reach the current engine ----

HRESULT FullScreenFrame::GetScaledAspectRatio(float* aspect)
{
    if (!aspect)
        return E_POINTER;
    OsdEngine* engine = CurrentEngine();
    if (!engine)
        return E_UNEXPECTED;
    *aspect = engine->Frame().GetScaledAspectRatio();
    return S_OK;
}

HRESULT FullScreenFrame::GetVideoOverscanFractions(float* left, float* top, float* right, float* bottom)
{
    if (!left || !top || !right || !bottom)
        return E_POINTER;
    OsdEngine* engine = CurrentEngine();
    if (!engine) {
        *left = *top = *right = *bottom = 0.0f;
        return E_UNEXPECTED;
    }
    // The engine takes left, right, top, bottom, while this method's own order is left, top,
    // right, bottom. The compiler cannot notice a swap, as all four are float pointers.
    engine->Frame().GetVideoOverscanFractions(left, right, top, bottom);
    return S_OK;
}

// The buffer stays the frame's property. The pointer holds until xcardFrame_ is filled anew or
// cleared by Destroy, and it is null while the frame is empty, although the sizes are still given.
HRESULT FullScreenFrame::GetXcardFrame(DWORD** buffer, LONG* width, LONG* height)
{
    if (!buffer || !width || !height)
        return E_POINTER;
    *buffer = xcardFrame_.empty() ? nullptr : xcardFrame_.data();
    *width = xcardWidth_;
    *height = xcardHeight_;
    return S_OK;
}

// A command counts as user activity and ends the demo. Without an engine it is reported as not
// handled with S_OK, so the host can treat the command itself.
HRESULT FullScreenFrame::OnCommand(LONG vmsg, BOOL* handled)
{
    StopDemo();
    OsdEngine* engine = CurrentEngine();
    LONG taken = 0;
    LONG refresh = 0;
    HRESULT hr = S_OK;
    if (engine)
        hr = engine->Input().OnCommand(vmsg, &taken, &refresh);
    if (handled)
        *handled = taken ? TRUE : FALSE;
    // On the Xcard the picture is sent right away when the engine asks for it, with the engine's
    // value as the kind of update. The other methods show the change at a later tick.
    if (DisplayMethod() == osmXcard && refresh != 0)
        PresentFrame(refresh, FALSE);
    return hr;
}

BOOL FullScreenFrame::OnChar(UINT code)
{
    StopDemo();
    OsdEngine* engine = CurrentEngine();
    LONG taken = 0;
    if (engine)
        engine->Input().OnKey(static_cast<LONG>(code), &taken);
    return taken ? TRUE : FALSE;
}

HRESULT FullScreenFrame::SetMinimized(BOOL minimized)
{
    minimized_ = minimized != FALSE;
    return S_OK;
}

HRESULT FullScreenFrame::ShowWindowCommand(BOOL maximize)
{
    SendMessageW(window_, WM_SYSCOMMAND, maximize ? SC_MAXIMIZE : SC_RESTORE, -1);
    return S_OK;
}

// The host's short form: topmost and not forced. Asking for the state the window already has does
// nothing.
HRESULT FullScreenFrame::SetFullScreen(BOOL full)
{
    SetFullScreen(full, FALSE, FALSE);
    return S_OK;
}

HRESULT FullScreenFrame::SetAspectRatio(float aspect)
{
    // 0 goes back to the automatic ratio, which the UpdateLayout below works out at once. Any
    // other value stays until the next call, whatever monitor the window moves to.
    if (aspect == 0.0f) {
        automaticAspect_ = true;
    } else {
        automaticAspect_ = false;
        aspectRatio_ = aspect;
    }
    UpdateLayout();
    return S_OK;
}

HRESULT FullScreenFrame::SetAntiflickerOverride(DWORD value)
{
    Settings::MainProcessRecord().antiflickerOverride = value;
    return S_OK;
}

HRESULT FullScreenFrame::GetWindow(HWND* window)
{
    if (!window)
        return E_POINTER;
    *window = window_;
    return S_OK;
}

HRESULT FullScreenFrame::GetOsd(ILumaroOSD** osd)
{
    if (!osd)
        return E_POINTER;
    *osd = nullptr;
    // The lock is held until QueryInterface has taken its reference. Released earlier, it would
    // let the engine be cleared between the check and the call. GetAppObject does the same.
    CriticalSectionLock hold(frameLock_);
    if (!currentEngine_)
        return E_UNEXPECTED;
    return currentEngine_->QueryInterface(ILumaroOSD::Iid, reinterpret_cast<void**>(osd));
}

HRESULT FullScreenFrame::OnMouseWheel(LONG delta)
{
    StopDemo();
    if (OsdEngine* engine = CurrentEngine())
        engine->Input().OnMouseWheel(delta);
    return S_OK;
}

HRESULT FullScreenFrame::GetTransporterPlacement(LONG* x, LONG* y, DWORD* snap, DWORD* hidden)
{
    if (!x || !y || !snap || !hidden)
        return E_POINTER;
    *x = transporterX_;
    *y = transporterY_;
    *snap = transporterSnap_;
    *hidden = transporterHidden_;
    return S_OK;
}

HRESULT FullScreenFrame::BeginBusy(LoadingAbort* abort, LONG count)
{
    if (OsdEngine* engine = CurrentEngine())
        engine->Waits().BeginBusy(abort, count != 0);
    return S_OK;
}

HRESULT FullScreenFrame::EndBusy(LONG count)
{
    if (OsdEngine* engine = CurrentEngine())
        engine->Waits().EndBusy(count != 0);
    return S_OK;
}

HRESULT FullScreenFrame::FireEvent(const wchar_t* name)
{
    OsdEngine* engine = CurrentEngine();
    if (!engine)
        return S_OK;
    // Without a name no string is allocated and the empty Bstr is passed on. The memory check is
    // therefore made only when there was a name to copy.
    Bstr event;
    if (name) {
        event = Bstr(name);
        if (!event.Get())
            return E_OUTOFMEMORY;
    }
    return engine->Script().FireUpdateEvent(event.Get());
}

HRESULT FullScreenFrame::Activate()
{
    if (DisplayMethod() == osmXcard)
        return S_OK;
    SetFocus(window_);
    SetForegroundWindow(window_);
    return S_OK;
}

HRESULT FullScreenFrame::MarkExiting()
{
    // Nothing in the engine reacts to the program's exit before Destroy yet.
    return S_OK;
}

HRESULT FullScreenFrame::XcardQuery(LONG width, LONG height)
{
    return xcardOsd_.SetDestinationSize(width, height);
}

HRESULT FullScreenFrame::GetDvdParentalLevel(LONG* level)
{
    if (!level)
        return E_POINTER;
    // Without an engine the level is -1 and the call still succeeds, so the caller has to look at
    // the value and not only at the result.
    OsdEngine* engine = CurrentEngine();
    *level = engine ? engine->Script().Parental().GetDvdParentalLevel() : -1;
    return S_OK;
}

HRESULT FullScreenFrame::LockParentalControl()
{
    OsdEngine* engine = CurrentEngine();
    return engine ? engine->Script().LockParentalControl() : S_OK;
}

HRESULT FullScreenFrame::InvalidateLayers()
{
    if (OsdEngine* engine = CurrentEngine())
        engine->Frame().InvalidateLayers();
    return S_OK;
}

HRESULT FullScreenFrame::CapturePicture(void* destination, LONG width, LONG height)
{
    // Without the player's picture, the engine's background picture.
    if (playerHost_ && playerHost_->PaintToBuffer(destination, width, height))
        return S_OK;
    OsdEngine* engine = CurrentEngine();
    return engine ? engine->Frame().CaptureBackgroundPicture(destination, width, height) : E_UNEXPECTED;
}

float FullScreenFrame::GetAspectRatio()
{
    OsdEngine* engine = CurrentEngine();
    // Without an engine the ratio is 1, which leaves sizes unchanged in a multiplication.
    // GetPixelAspect hands out the same value to the render loop.
    return engine ? engine->Frame().GetAdjustedAspectRatio() : 1.0f;
}

HRESULT FullScreenFrame::ApplyScreenAspect()
{
    if (OsdEngine* engine = CurrentEngine())
        engine->ApplyScreenAspect();
    return S_OK;
}

HRESULT FullScreenFrame::AddDemoMessage(LONG vmsg)
{
    demoScript_.push_back(vmsg);
    return S_OK;
}

HRESULT FullScreenFrame::GetAppObject(ILumaro** app)
{
    if (!app)
        return E_POINTER;
    *app = nullptr;
    CriticalSectionLock hold(frameLock_);
    if (!currentEngine_)
        return E_UNEXPECTED;
    return currentEngine_->GetAppObject(app);
}

// One of three reasons is enough: a wait in progress, blocked input, or a script that is waiting.
// Without an engine the frame is not busy.
BOOL FullScreenFrame::IsBusy()
{
    OsdEngine* engine = CurrentEngine();
    return engine && (engine->Waits().Busy() || engine->Input().InputBlocked() || engine->Waits().WaitingInScript())
        ? TRUE
        : FALSE;
}

HRESULT FullScreenFrame::GetServer(IClassFactory** server)
{
    // The null check and the new reference both come from QueryInterface.
    return QueryInterface(IClassFactory::Iid, reinterpret_cast<void**>(server));
}

HRESULT FullScreenFrame::UpdateTopmost()
{
    // In full screen the order of windows was chosen by SetFullScreen and is left alone. In a
    // window only that order changes: the flags keep size, position and activation.
    if (IsFullScreen())
        return S_OK;
    SetWindowPos(window_, Settings::MainProcessRecord().alwaysOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    return S_OK;
}

// Takes the mouse messages PopupWindowProcedure receives, so input over the pop-up window is
// handled like input to the frame window. The message is sent, so its result is the one the
// handler gave.
LRESULT FullScreenFrame::SendToWindow(UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageW(window_, message, wParam, lParam);
}

// ---- IRenderClient ----

HRESULT FullScreenFrame::OnDeviceCreated(IDirect3DDevice9* device)
{
    OsdEngine* engine = CurrentEngine();
    return engine ? engine->Frame().SetDevice(device) : S_OK;
}

// Both the engine and the player must give up what they hold on the device. Direct3D 9 refuses to
// reset a lost device while resources in its default pool still exist.
HRESULT FullScreenFrame::OnDeviceLost()
{
    if (OsdEngine* engine = CurrentEngine())
        engine->Frame().ReleaseDevice();
    if (playerHost_)
        playerHost_->ReleaseTextures();
    return S_OK;
}

HRESULT FullScreenFrame::InterfaceChanged(IDirect3DDevice9* device)
{
    OsdEngine* engine = CurrentEngine();
    // S_FALSE means nothing new to draw, and no engine counts as that too. Since it is a success
    // code, the answer has to be compared with S_OK and not tested with SUCCEEDED.
    return engine && engine->Frame().DeviceFrameChanged(device) ? S_OK : S_FALSE;
}

HRESULT FullScreenFrame::RenderInterface(IDirect3DDevice9* device, LONG x, LONG y, LONG width, LONG height)
{
    OsdEngine* engine = CurrentEngine();
    return engine ? engine->Frame().Redraw(device, x, y, width, height) : S_OK;
}

HRESULT FullScreenFrame::GetDeviceOptions(LONG* windowed, LONG* maximized)
{
    if (!windowed || !maximized)
        return E_POINTER;
    // The device is reported as windowed in each case, because SetFullScreen only stretches the
    // host window over the monitor. Whether the picture fills the screen is told by the second
    // value.
    OsdEngine* engine = CurrentEngine();
    *windowed = 1;
    *maximized = engine && engine->Input().FullScreenDisplay() ? 1 : 0;
    return S_OK;
}

HRESULT FullScreenFrame::RenderWaitCursor(IDirect3DDevice9* device, LONG size, LONG* active, LONG* width, LONG* height,
                                          float* progress, float* easedProgress)
{
    OsdEngine* engine = CurrentEngine();
    if (!engine)
        return E_UNEXPECTED;
    return engine->Frame().DrawWaitCursorModel(device, size, active, width, height, progress, easedProgress);
}

HRESULT FullScreenFrame::GetPixelAspect(float* aspect)
{
    if (!aspect)
        return E_POINTER;
    *aspect = GetAspectRatio();
    return S_OK;
}

// The engine's background picture and the quad it is drawn with.
HRESULT FullScreenFrame::ComputeVideoQuad(LONG layoutValue, float pixelAspect, LONG width, LONG height)
{
    OsdEngine* engine = CurrentEngine();
    return engine ? engine->Frame().ComputeVideoQuad(static_cast<float>(layoutValue), pixelAspect, width, height)
                  : E_UNEXPECTED;
}

HRESULT FullScreenFrame::GetVideoTexture(IDirect3DTexture9** texture)
{
    if (!texture)
        return E_POINTER;
    *texture = nullptr;
    OsdEngine* engine = CurrentEngine();
    // Without an engine this succeeds with a null texture, so the pointer has to be checked as
    // well as the result.
    return engine ? engine->Frame().GetBackgroundImage(texture) : S_OK;
}

HRESULT FullScreenFrame::GetVideoQuad(VideoVertex* vertices)
{
    if (!vertices)
        return E_POINTER;
    OsdEngine* engine = CurrentEngine();
    if (!engine)
        return E_UNEXPECTED;
    engine->Frame().GetVideoQuad(vertices);
    return S_OK;
}

HRESULT FullScreenFrame::GetVideoLayout(LONG* layoutValue, LONG* fullClient)
{
    if (!layoutValue || !fullClient)
        return E_POINTER;
    OsdEngine* engine = CurrentEngine();
    *layoutValue = engine ? engine->Frame().VideoLayout(0) : 0;
    *fullClient = engine ? engine->Frame().VideoLayout(1) : 0;
    return S_OK;
}

HRESULT FullScreenFrame::GetClientSize(LONG* width, LONG* height)
{
    if (!width || !height)
        return E_POINTER;
    RECT client{};
    GetClientRect(window_, &client);
    *width = client.right - client.left;
    *height = client.bottom - client.top;
    return S_OK;
}

// Asks the player for its current and previous picture. hasPicture and progress work both ways:
// their values go into the request and, when there is a picture, the new ones come back. Each of
// the four pointers may be null.
HRESULT FullScreenFrame::GetPicture(LONG width, LONG height, float pixelAspect, LONG* hasPicture, PlayerPictureQuad* a,
                                    PlayerPictureQuad* b, float* progress)
{
    if (!playerHost_)
        return S_OK;
    PlayerPictures pictures;
    pictures.hasPicture = hasPicture ? *hasPicture : FALSE;
    if (progress)
        pictures.fadeProgress = *progress;
    playerHost_->Render(width, height, pixelAspect, &pictures);
    if (!pictures.hasPicture)
        return S_OK;
    // Each texture in the answer carries a reference. A quad the caller wants takes it over; for a
    // quad with no destination it is released here, as it would otherwise leak.
    const auto copy = [](const PlayerPictureQuad& from, PlayerPictureQuad* to) {
        if (to)
            *to = from;
        else if (from.texture)
            from.texture->Release();
    };
    if (hasPicture)
        *hasPicture = pictures.hasPicture;
    copy(pictures.current, a);
    copy(pictures.previous, b);
    if (progress)
        *progress = pictures.fadeProgress;
    return S_OK;
}

// ---- IClassFactory ----

HRESULT FullScreenFrame::CreateInstance(IUnknown* outer, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    return QueryInterface(riid, object);
}

// ---- ILumaroAutomationServer ----

HRESULT FullScreenFrame::get_lumaro(ILumaro** ppLumaro)
{
    if (!ppLumaro)
        return E_POINTER;
    *ppLumaro = nullptr;
    // Automation talks to the main engine and not to the current one, so a client gets the same
    // objects while the startup engine is still showing. Before MakeEngines and after Destroy the
    // answer is E_UNEXPECTED.
    if (!mainEngine_)
        return E_UNEXPECTED;
    // Holds the engine's reference for the length of this call. The caller gets its own from the
    // QueryInterface at the end.
    ComPtr<ILumaro> application;
    if (HRESULT hr = mainEngine_->GetAppObject(application.GetAddressOf()); FAILED(hr))
        return hr;
    if (!application)
        return E_UNEXPECTED;
    return application->QueryInterface(ILumaro::Iid, reinterpret_cast<void**>(ppLumaro));
}

HRESULT FullScreenFrame::get_osd(ILumaroOSD** ppOSD)
{
    if (!ppOSD)
        return E_POINTER;
    *ppOSD = nullptr;
    if (!mainEngine_)
        return E_UNEXPECTED;
    return mainEngine_->QueryInterface(ILumaroOSD::Iid, reinterpret_cast<void**>(ppOSD));
}

HRESULT FullScreenFrame::get_player(ILumaroPlayer** ppPlayer)
{
    if (!ppPlayer)
        return E_POINTER;
    *ppPlayer = nullptr;
    // player_ is empty when the host gave no player and again after Destroy.
    if (!player_)
        return E_NOINTERFACE;
    return player_->QueryInterface(ILumaroPlayer::Iid, reinterpret_cast<void**>(ppPlayer));
}

HRESULT FullScreenFrame::get_status(IDispatch** ppStatus)
{
    if (!ppStatus)
        return E_POINTER;
    *ppStatus = nullptr;
    // The pointer is only borrowed from the page and is not released here; QueryInterface gives
    // the caller a reference of its own.
    IDispatch* status = mainEngine_ ? mainEngine_->Pages().ChromeScriptDispatch() : nullptr;
    if (!status)
        return E_UNEXPECTED;
    return status->QueryInterface(IDispatch::Iid, reinterpret_cast<void**>(ppStatus));
}

HRESULT FullScreenFrame::get_settings(ILumaroSettings** ppSettings)
{
    if (!ppSettings)
        return E_POINTER;
    *ppSettings = nullptr;
    ComPtr<ILumaroSettings> settings;
    if (mainEngine_)
        mainEngine_->GetSettingsObject(settings.GetAddressOf());
    // Testing the pointer covers both cases, no main engine and an engine that gave no settings
    // object, so the result of GetSettingsObject is not needed.
    if (!settings)
        return E_NOINTERFACE;
    return settings->QueryInterface(ILumaroSettings::Iid, reinterpret_cast<void**>(ppSettings));
}

HRESULT FullScreenFrame::AdviseEvent(IDispatch* pDisp)
{
    // Sinks are added to and removed from the main engine's script, so a client's registration
    // does not depend on which engine is current.
    return mainEngine_ ? mainEngine_->Script().AdviseEvent(pDisp) : E_UNEXPECTED;
}

HRESULT FullScreenFrame::UnadviseEvent(IDispatch* pDisp)
{
    return mainEngine_ ? mainEngine_->Script().RemoveEventSink(pDisp) : E_UNEXPECTED;
}

// ---- IOsdFrameLink ----

// Every tick of the frame composes and presents what changed, so a redraw request needs
// nothing more.
void FullScreenFrame::Redraw()
{}

// Script dialogs are pages of the engine: the host window keeps taking input.
void FullScreenFrame::EnableHostWindow(BOOL)
{}

void FullScreenFrame::HideCursor()
{
    ShowCursor(FALSE);
}

// The frame window's right-button handler opens the host's menu itself, under the
// display method's conditions, when no page took the release.
void FullScreenFrame::ShowContextMenu()
{}

// The list has the form of the open-file dialog's choice.
HRESULT FullScreenFrame::PlayFiles(const wchar_t* names)
{
    return playerHost_ ? playerHost_->PlayPath(names, 0) : E_UNEXPECTED;
}

// ---- Overlay callback and drops ----

HRESULT FullScreenFrame::OnUpdateOverlay(BOOL before, DWORD flags, BOOL oldVisible, const RECT* oldSource,
                                         const RECT* oldDestination, BOOL newVisible, const RECT* newSource,
                                         const RECT* newDestination)
{
    return overlay_.OnUpdateOverlay(before, flags, oldVisible, oldSource, oldDestination, newVisible, newSource,
                                    newDestination);
}

HRESULT FullScreenFrame::AttachOverlayMixer(IBaseFilter* filter)
{
    // An attached mixer stops OnPaint from drawing at once, while PresentFrame goes on copying
    // into the window until the mixer is ready.
    overlay_.Attach(filter);
    return S_OK;
}

HRESULT FullScreenFrame::DetachOverlayMixer()
{
    overlay_.Detach();
    return S_OK;
}

// The drop target is made with the frame window: a frame without one takes no drops.
HRESULT FullScreenFrame::DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect)
{
    return dropTarget_ ? dropTarget_->DragEnter(data, keyState, point, effect) : E_UNEXPECTED;
}

HRESULT FullScreenFrame::DragOver(DWORD keyState, POINTL point, DWORD* effect)
{
    return dropTarget_ ? dropTarget_->DragOver(keyState, point, effect) : E_UNEXPECTED;
}

HRESULT FullScreenFrame::DragLeave()
{
    return dropTarget_ ? dropTarget_->DragLeave() : E_UNEXPECTED;
}

HRESULT FullScreenFrame::Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect)
{
    return dropTarget_ ? dropTarget_->Drop(data, keyState, point, effect) : E_UNEXPECTED;
}

void FullScreenFrame::DropTargetAt(float x, float y, DWORD* flags)
{
    ComPtr<IControlInput> element;
    if (OsdEngine* engine = CurrentEngine())
        engine->Input().DropTargetAt(x, y, flags, element.GetAddressOf());
    // Without an element under the point, or without an engine, the flags become 0, so the drop is
    // refused there. The element is only needed for this test and is released on return.
    if (!element)
        *flags = 0;
}

void FullScreenFrame::AcceptDrop(IDataObject* data, DWORD flags)
{
    if (OsdEngine* engine = CurrentEngine()) {
        // AcceptDrop has to be given a place for the element that took the drop. Nothing here uses
        // it, and the ComPtr lets it go again.
        ComPtr<IControlInput> target;
        engine->Input().AcceptDrop(data, flags, target.GetAddressOf());
    }
}

// The link answers for its own two interfaces only. A client that needs the frame's other
// interfaces cannot reach them through it.
HRESULT FullScreenFrame::FrameHostLink::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (riid != IFrameHost::Iid && riid != IUnknown::Iid)
        return E_NOINTERFACE;
    *object = static_cast<IFrameHost*>(this);
    AddRef();
    return S_OK;
}

HRESULT FullScreenFrame::FrameHostLink::GetQueryProgressSink(IQueryProgressSink** sink)
{
    if (!sink)
        return E_POINTER;
    *sink = nullptr;
    // The wait window is made by the main engine's plug-ins, even while the startup engine is the
    // current one. Without a main engine *sink stays null.
    OsdEngine* engine = frame_.MainEngine();
    return engine ? engine->Plugins().CreateWaitWindow(sink) : E_UNEXPECTED;
}
