#pragma once
// The full-screen frame: the one object that turns the pages into a picture. The
// program's start makes it once as a child window of the host window. It holds the
// two page engines (the start-up screen's and the main one), the presentation chain of
// the Direct3D display method and the Xcard output of the Xcard method, ticks the
// current engine from its window timers and hands it the input.
//
// Its faces: the host's IFullScreenFrame, the presentation chain's IRenderClient, the
// overlay mixer's callback, the drop target, its own class object and the automation
// server scripts and other programs reach. The COM reference count keeps it alive;
// the engines are held inside it and answer AddRef and Release with 0.
//
// The frame lock guards the current-engine pointer and its switch: code that may run
// while the start-up thread lives reads the pointer under the lock and calls the
// engine after leaving it (engines have locks of their own). The lock is recursive.
#include "Lumaro/display/FirstFrameLog.h"
#include "Lumaro/display/FrameDropTarget.h"
#include "Lumaro/display/FrameOverlay.h"
#include "Lumaro/display/FrameVideoStreams.h"
#include "Lumaro/display/PresentationChain.h"
#include "Lumaro/display/RenderClient.h"
#include "Lumaro/display/SystemScreenSaverSwitch.h"
#include "Lumaro/display/XcardOsd.h"
#include "Lumaro/library/HostInterfaces.h"
#include "Lumaro/ui/OsdEngine.h"
#include "idl/FullScreenFrameInterface.h"
#include "idl/LumaroAutomationServer.h"
#include "platform/com/ClassFactory.h"
#include "platform/dshow/core/OverlayMixerInterfaces.h"
#include "platform/kernel/CriticalSection.h"
#include "platform/kernel/Handle.h"
#include "platform/shell/DataObject.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ILumaroPlayer;
struct PlayerHostInterface;
class StartupControls;

// Keeps the scope of a Direct3D call readable where the x87 precision once had to be
// lowered around it; on x86-64 the SSE units compute in the precision asked, so the
// guard changes nothing.
class FpuPrecisionGuard {
public:
    // Not defaulted, so a guard that only marks a scope is no unused variable.
    FpuPrecisionGuard() {}
    ~FpuPrecisionGuard() {}
    FpuPrecisionGuard(const FpuPrecisionGuard&) = delete;
    FpuPrecisionGuard& operator=(const FpuPrecisionGuard&) = delete;
};

// The host's face. Its Release returns nothing, COM's returns the count: each gets a
// base of its own so that one object can serve both.
class FullScreenFrameHostFace : public IFullScreenFrame {
public:
    void Release() final { ReleaseFromHost(); }

protected:
    ~FullScreenFrameHostFace() = default;
    virtual void ReleaseFromHost() = 0;
};

// The COM faces, sharing one count.
class FullScreenFrameComFaces : public IRenderClient,
                                public IDDrawExclModeVideoCallback,
                                public IDropTarget,
                                public IClassFactory,
                                public DispatchImpl<ILumaroAutomationServer, LumaroAutomationServerDispatch> {
public:
    ULONG Release() final { return ReleaseReference(); }
    virtual ULONG ReleaseReference() = 0;

protected:
    ~FullScreenFrameComFaces() = default;
};

class FullScreenFrame final : public FullScreenFrameHostFace,
                              public FullScreenFrameComFaces,
                              public IOsdFrameLink,
                              public FrameDropHost {
public:
    // Mode word: the display method in the low 12 bits, then full screen and full
    // screen without topmost.
    static constexpr DWORD kDisplayMethodMask = 0xFFF;
    static constexpr DWORD kFullScreenBit = 0x1000;
    static constexpr DWORD kNotTopmostBit = 0x2000;
    // The frame window's timers.
    static constexpr UINT_PTR kLayoutTimer = 1000;
    static constexpr UINT_PTR kDeviceCheckTimer = 1001;
    static constexpr UINT_PTR kDirect3DTickTimer = 1002;
    static constexpr UINT_PTR kOverlayTickTimer = 1003;
    static constexpr UINT_PTR kXcardTickTimer = 1004;
    static constexpr UINT_PTR kPlayerTimer = 1005;
    static constexpr UINT_PTR kFullScreenAgainTimer = 1006;
    // Posted to the frame window when the main engine takes over.
    static constexpr UINT kEnableRenderingMessage = WM_APP + 11;
    // The cursor and the chrome hide after this long without pointer input.
    static constexpr LONG kCursorHideMilliseconds = 5000;
    // The start-up results of the main engine.
    static constexpr HRESULT kThemeFailed = static_cast<HRESULT>(0x88880003);
    static constexpr HRESULT kLanguageFailed = static_cast<HRESULT>(0x88880004);
    static constexpr HRESULT kApplicationFailed = static_cast<HRESULT>(0x88880007);
    static constexpr HRESULT kLibraryFailed = static_cast<HRESULT>(0x88880008);
    static constexpr HRESULT kLibraryNeedsReindex = static_cast<HRESULT>(0x88880009);
    static constexpr HRESULT kPresentationFailed = static_cast<HRESULT>(0x88880001);
    // Whether the engine's pages run without animation ("DisableAnimation").
    static bool AnimationDisabled(OsdEngine& engine);
    // Present kinds of the Xcard output: refresh, fade in, fade out.
    static constexpr LONG kPresentRefresh = 1;
    static constexpr LONG kPresentFadeIn = 2;
    static constexpr LONG kPresentFadeOut = 3;
    static constexpr HRESULT kXcardOutputFailed = static_cast<HRESULT>(0x88880002);

    // ---- Object, faces and start (FullScreenFrame.cpp) ----

    // The frame with one reference, its window a visible child of the host window;
    // E_OUTOFMEMORY when it cannot be made, E_FAIL when its window cannot.
    static HRESULT CreateInstance(IFullScreenFrame** frame, HWND hostWindow);

    FullScreenFrame();
    FullScreenFrame(const FullScreenFrame&) = delete;
    FullScreenFrame& operator=(const FullScreenFrame&) = delete;

    // IUnknown of every COM face: exactly the render client, the overlay callback, the
    // drop target, the class object, the automation server, IDispatch and IUnknown.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    // Releases one reference; the last deletes the frame.
    ULONG ReleaseReference() override;

    // IFullScreenFrame (its Release is ReleaseReference). PresentFrame, OnActivate,
    // GetResizeGripThreshold and EnableRendering are defined with the timers and the
    // window (FrameTimers.cpp, FrameWindow.cpp); the others here.
    HRESULT InitXcardOutput() override;
    HRESULT Create(const FrameCreateParams& params) override;
    HRESULT StartStartupThread() override;
    HRESULT StopStartupThread() override;
    HRESULT InitMainEngine() override;
    HRESULT Destroy() override;
    BOOL HasDisplayFailed() override { return displayFailed_ ? TRUE : FALSE; }
    HRESULT AddVideoFilter(IBaseFilter* filter, DWORD* handle) override;
    HRESULT RemoveVideoFilter(DWORD handle) override;
    HRESULT SetStreamVideoSize(DWORD handle, LONG width, LONG height, float aspect) override;
    HRESULT GetStreamAspect(DWORD handle, float* aspect) override;
    HRESULT SetStreamOutput(DWORD handle, float x, float y, float width, float height, float zoom) override;
    HRESULT GetStreamVideoSize(DWORD handle, LONG* width, LONG* height) override;
    HRESULT GetScaledAspectRatio(float* aspect) override;
    HRESULT GetVideoOverscanFractions(float* left, float* top, float* right, float* bottom) override;
    HRESULT AttachOverlayMixer(IBaseFilter* filter) override;
    HRESULT DetachOverlayMixer() override;
    HRESULT GetXcardFrame(DWORD** buffer, LONG* width, LONG* height) override;
    HRESULT PresentFrame(LONG kind, BOOL flag) override;
    HRESULT OnCommand(LONG vmsg, BOOL* handled) override;
    BOOL OnChar(UINT code) override;
    HRESULT OnActivate(BOOL active, BOOL deferred) override;
    HRESULT SetMinimized(BOOL minimized) override;
    HRESULT ShowWindowCommand(BOOL maximize) override;
    HRESULT SetFullScreen(BOOL full) override;
    DWORD IsFullScreen() override { return mode_ & kFullScreenBit; }
    HRESULT SetAspectRatio(float aspect) override;
    HRESULT SetAntiflickerOverride(DWORD value) override;
    HRESULT GetWindow(HWND* window) override;
    HRESULT GetOsd(ILumaroOSD** osd) override;
    HRESULT OnMouseWheel(LONG delta) override;
    HRESULT GetResizeGripThreshold(LONG* value) override;
    HRESULT GetTransporterPlacement(LONG* x, LONG* y, DWORD* snap, DWORD* hidden) override;
    HRESULT BeginBusy(LoadingAbort* abort, LONG count) override;
    HRESULT EndBusy(LONG count) override;
    HRESULT FireEvent(const wchar_t* name) override;
    HRESULT Activate() override;
    HRESULT MarkExiting() override;
    HRESULT XcardQuery(LONG width, LONG height) override;
    HRESULT CaptureStreamFrame(DWORD handle, DWORD* size, BYTE** data) override;
    HRESULT GetDvdParentalLevel(LONG* level) override;
    HRESULT LockParentalControl() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT InvalidateLayers() override;
    HRESULT EnableRendering() override;
    HRESULT CapturePicture(void* destination, LONG width, LONG height) override;
    float GetAspectRatio() override;
    HRESULT ApplyScreenAspect() override;
    HRESULT AddDemoMessage(LONG vmsg) override;
    HRESULT GetAppObject(ILumaro** app) override;
    BOOL IsBusy() override;
    HRESULT GetServer(IClassFactory** server) override;
    HRESULT UpdateTopmost() override;
    LRESULT SendToWindow(UINT message, WPARAM wParam, LPARAM lParam) override;
    HRESULT SuspendResume(BOOL resume) override;
    HRESULT OnPowerResume() override;

    // IRenderClient: each takes the current engine under the frame lock and calls it
    // after leaving the lock.
    HRESULT OnDeviceCreated(IDirect3DDevice9* device) override;
    HRESULT OnDeviceLost() override;
    HRESULT InterfaceChanged(IDirect3DDevice9* device) override;
    HRESULT RenderInterface(IDirect3DDevice9* device, LONG x, LONG y, LONG width, LONG height) override;
    HRESULT GetDeviceOptions(LONG* windowed, LONG* maximized) override;
    HRESULT RenderWaitCursor(IDirect3DDevice9* device, LONG size, LONG* active, LONG* width, LONG* height,
                             float* progress, float* easedProgress) override;
    HRESULT GetPixelAspect(float* aspect) override;
    HRESULT ComputeVideoQuad(LONG layoutValue, float pixelAspect, LONG width, LONG height) override;
    HRESULT GetVideoTexture(IDirect3DTexture9** texture) override;
    HRESULT GetVideoQuad(VideoVertex* vertices) override;
    HRESULT GetVideoLayout(LONG* layoutValue, LONG* fullClient) override;
    HRESULT GetClientSize(LONG* width, LONG* height) override;
    HRESULT GetPicture(LONG width, LONG height, float pixelAspect, LONG* hasPicture, PlayerPictureQuad* a,
                       PlayerPictureQuad* b, float* progress) override;

    // IClassFactory: the frame itself; aggregation is refused.
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
    HRESULT LockServer(BOOL) override { return S_OK; }

    // ILumaroAutomationServer, over the main engine.
    HRESULT get_lumaro(ILumaro** ppLumaro) override;
    HRESULT get_osd(ILumaroOSD** ppOSD) override;
    HRESULT get_player(ILumaroPlayer** ppPlayer) override;
    HRESULT get_status(IDispatch** ppStatus) override;
    HRESULT get_settings(ILumaroSettings** ppSettings) override;
    HRESULT AdviseEvent(IDispatch* pDisp) override;
    HRESULT UnadviseEvent(IDispatch* pDisp) override;

    // IOsdFrameLink: what the engines ask of the frame.
    void Redraw() override;
    HWND GetHostWindow() override { return hostWindow_; }
    void EnableHostWindow(BOOL enable) override;
    void HideCursor() override;
    void ShowContextMenu() override;
    HostCallbacks* GetHostCallbacks() override { return hostCallbacks_; }
    PlayerHostInterface* GetPlayerHost() override { return playerHost_; }
    HRESULT PlayFiles(const wchar_t* names) override;

    // The engines, for the settings object and the tests.
    OsdEngine* MainEngine() { return mainEngine_.get(); }
    // The presentation chain's presenter; E_UNEXPECTED without one.
    HRESULT Presenter(ID3DPresenter** presenter);
    OsdEngine* StartupEngine() { return startupEngine_.get(); }
    // The current engine, read under the frame lock.
    OsdEngine* CurrentEngine();
    HWND Window() const { return window_; }
    DWORD Mode() const { return mode_; }
    DWORD DisplayMethod() const { return mode_ & kDisplayMethodMask; }
    bool AutomaticAspect() const { return automaticAspect_; }
    float AspectRatio() const { return aspectRatio_; }

    // ---- Overlay callback and drops (FullScreenFrame.cpp): the overlay output and the
    // drop target do the work ----

    // IDDrawExclModeVideoCallback: the overlay output's.
    HRESULT OnUpdateOverlay(BOOL before, DWORD flags, BOOL oldVisible, const RECT* oldSource,
                            const RECT* oldDestination, BOOL newVisible, const RECT* newSource,
                            const RECT* newDestination) override;
    HRESULT OnUpdateColorKey(const COLORKEY*, DWORD) override { return S_OK; }
    HRESULT OnUpdateSize(DWORD, DWORD, DWORD, DWORD) override { return S_OK; }

    // IDropTarget: the frame window's drop target's.
    HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT DragLeave() override;
    HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
    // FrameDropHost, over the current engine: no element under the drag clears the
    // flags; the engine takes a drop whatever the flags say.
    void DropTargetAt(float x, float y, DWORD* flags) override;
    void AcceptDrop(IDataObject* data, DWORD flags) override;

    // ---- Start-up screen and engine start-up (FrameStartup.cpp) ----

    static DWORD StartupThreadProc(void* frame);
    // The main engine is ready: the start-up screen winds down and hands over.
    // StopStartupThread says so too, and waits for the thread.
    // Sets the stop flag and wakes the start-up screen's step that waits.
    void SignalMainEngineReady();
    void RunStartupScreen();
    // The start-up engine on the "default" theme; 0x88880004 for the string tables,
    // 0x88880003 for the theme.
    HRESULT InitStartupEngine();
    // One step of the start-up screen: the start-up engine ticks and presents.
    void TickStartupEngine(ID3DPresenter* presenter, DWORD elapsed, LONG presentKind);
    // Loads the configured language's string tables into the engine, with "English" as
    // the fallback unless it is English already; 0x88880004 on a failure.
    HRESULT LoadLanguages(OsdEngine& engine);
    // Sets the engine's viewport from the mode, the client or Xcard size and the aspect.
    void SetStartViewport(OsdEngine& engine);
    // The phases of the start-up screen, from the texts shown to the page hidden.
    void ShowStartupScreen(ID3DPresenter* presenter);
    // Makes the main engine current and asks the frame window to enable rendering.
    void HandOverToMainEngine(ID3DPresenter* presenter);
    // What the start-up screen changes on its page; before StartStartupThread (tests
    // record through their own).
    void SetStartupControls(std::unique_ptr<StartupControls> controls);

    // ---- Timers, idle, demo and screen saver (FrameTimers.cpp) ----

    LRESULT OnTimer(UINT_PTR id);
    void OnIdleTick(DWORD elapsed);
    void StartDemo();
    void StopDemo() override;
    void SendCommand(LONG code);
    HRESULT StartScreenSaver(BOOL playVideo) override;
    void ShowCursor(BOOL show);
    HRESULT ResetDevice(BOOL withPlayer);
    void OnDisplayFailure(HRESULT result);

    // ---- Frame window, mouse, full screen and layout (FrameWindow.cpp) ----

    // The frame window's message map; handled is false for messages left to the
    // default procedure.
    LRESULT ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
    LRESULT OnMouseMove(LPARAM lParam);
    // True while the pointer still rests where it was when the full-screen switch moved
    // the window under it: the moves the window reports meanwhile are not the user's (the
    // window's idea of its own place may lag behind the switch), so they move no focus.
    bool PointerRestsSinceWindowChange();
    LRESULT OnLeftButtonDown(LPARAM lParam);
    // The point to the current engine; one it does not take goes to the DVD menu while
    // the interface is off.
    void MovePointer(OsdEngine& engine, POINT point);
    LRESULT OnRightButtonDown(LPARAM lParam);
    LRESULT OnLeftButtonUp(LPARAM lParam);
    LRESULT OnRightButtonUp(LPARAM lParam);
    LRESULT OnLeftButtonDoubleClick(LPARAM lParam);
    // HTTRANSPARENT inside the resize grip's triangle; handled is false elsewhere.
    LRESULT OnNcHitTest(LPARAM lParam, bool* handled);
    LRESULT OnPaint();
    LRESULT OnSize();
    void SetFullScreen(BOOL full, BOOL notTopmost, BOOL force);
    void UpdateLayout();
    // The hidden pop-up window of the Direct3D display method, which forwards its mouse
    // messages to the frame window.
    HRESULT CreatePopupWindow();
    void DestroyPopupWindow();
    static LRESULT PopupWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The Xcard method's picture: both layers rendered, turned bottom-up and uploaded
    // when either changed, when flag is set or for a kind other than a refresh.
    HRESULT PresentXcardFrame(LONG kind, BOOL flag);
    // The surface's rows last row first, as the board's planes read them; empty for a
    // surface of another size than the Xcard frame.
    void CopyRowsBottomUp(const std::uint32_t* pixels, LONG width, LONG height, std::vector<std::uint32_t>* rows) const;

private:
    ~FullScreenFrame();
    void ReleaseFromHost() override { ReleaseReference(); }

    // ---- FullScreenFrame.cpp ----
    static LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The frame's IFrameHost for the application object: the main engine's progress
    // sink. It shares the frame's count.
    class FrameHostLink final : public IFrameHost {
    public:
        explicit FrameHostLink(FullScreenFrame& frame) : frame_(frame) {}
        HRESULT QueryInterface(REFIID riid, void** object) override;
        ULONG AddRef() override { return frame_.AddRef(); }
        ULONG Release() override { return frame_.ReleaseReference(); }
        HRESULT GetQueryProgressSink(IQueryProgressSink** sink) override;

    private:
        FullScreenFrame& frame_;
    };
    // The overlay output's link to the current engine. It shares the frame's lifetime.
    class OverlayHostLink final : public FrameOverlayHost {
    public:
        explicit OverlayHostLink(FullScreenFrame& frame) : frame_(frame) {}
        void InvalidateLayers() override { frame_.InvalidateLayers(); }

    private:
        FullScreenFrame& frame_;
    };
    // Makes the two engines with their links (the player, the settings object).
    void MakeEngines();
    // The presentation chain's render loop and presenter; E_UNEXPECTED without them.
    HRESULT RenderLoop(IRenderLoop** loop);
    // The render loop and its handle of the player's stream number: E_UNEXPECTED
    // without a loop, VFW_E_NOT_FOUND for a number the frame did not give.
    HRESULT StreamOnLoop(DWORD number, ComPtr<IRenderLoop>& loop, StreamHandle* stream);
    // The Direct3D method's picture is presented again at once (an exposed or resized
    // window); a new size reaches the pages with the layout, which composes them again.
    void RepaintDirect3D();
    // Starts the timers of the display method.
    void StartTimers();
    void KillTimers();
    // Stops the Xcard upload, waits a second for the board and closes the output.
    void CloseXcardOutput();

    // Fields, in the order the frame keeps them.
    std::atomic<LONG> refCount_{0};
    CriticalSection frameLock_;
    OsdEngine* currentEngine_ = nullptr;
    ComPtr<ILumaroPlayer> player_;
    PlayerHostInterface* playerHost_ = nullptr;
    HINSTANCE instance_ = nullptr;
    std::unique_ptr<OsdEngine> mainEngine_;
    std::unique_ptr<OsdEngine> startupEngine_;
    PresentationChain chain_;
    // The player's numbers for the render loop's VMR-9 streams.
    FrameVideoStreams videoStreams_;
    LONG_PTR savedHostStyle_ = 0;
    DWORD mode_ = 0;
    DWORD fullScreenStyleMask_ = 0;
    bool automaticAspect_ = true;
    float aspectRatio_ = 4.0f / 3.0f;
    bool minimized_ = false;
    HWND popupWindow_ = nullptr;
    // The overlay output of the software display method.
    OverlayHostLink overlayHost_{*this};
    FrameOverlay overlay_{frameLock_, Settings::MainProcessRecord(), overlayHost_};
    XcardOsd xcardOsd_;
    std::vector<DWORD> xcardFrame_;
    // The main engine's first frames, for the start's trace.
    FirstFrameLog firstFrames_;
    LONG xcardWidth_ = 720;
    LONG xcardHeight_ = 480;
    // The start strings.
    std::wstring programFolder_;
    std::wstring imageCachePath_;
    std::wstring extensionsFolder_;
    std::wstring skinFolder_;
    std::wstring startupFolder_;
    std::wstring themeName_;
    std::wstring languageName_;
    std::wstring screenSaverVideo_;
    std::wstring dataFolder_;
    // The other start values.
    LONG textSizeStep_ = 0;
    LONG clientWidth_ = 0;
    LONG clientHeight_ = 0;
    LONG monitorWidth_ = 0;
    LONG monitorHeight_ = 0;
    HostCallbacks* hostCallbacks_ = nullptr;
    LONG layoutSizes_[4] = {};
    LONG soundVolume_ = 0;
    BOOL debug_ = FALSE;
    LONG transporterX_ = 0;
    LONG transporterY_ = 0;
    DWORD transporterSnap_ = 0;
    DWORD transporterHidden_ = 0;
    // The start-up thread.
    DWORD startupThreadId_ = 0;
    HANDLE startupThread_ = nullptr;
    std::atomic<bool> startupStop_{false};
    std::atomic<bool> startupAbort_{false};
    std::atomic<bool> closing_{false};
    // The overlay method's frames since the window's picture was last copied to it: an
    // unchanged page is copied again once a second all the same, so that a window whose
    // picture was lost without a paint message shows the page again.
    static constexpr LONG kFramesBetweenUnchangedCopies = 15;
    LONG framesSinceCopy_ = 0;
    // Cursor, idle and demo.
    bool cursorShown_ = true;
    LONG cursorCountdown_ = 0;
    std::vector<LONG> demoScript_;
    bool demoActive_ = false;
    LONG demoStep_ = -1;
    LONG demoStepTime_ = 0;
    LONG demoIdleTime_ = 0;
    LONG demoTimeout_ = 300;
    LONG screenSaverIdleTime_ = 0;
    bool screenSaverActive_ = false;
    bool videoCd_ = false;
    // Device state of the Direct3D display method.
    std::atomic<bool> deviceLost_{false};
    std::atomic<bool> deviceRebind_{false};
    bool deviceResetting_ = false;
    bool timersStarted_ = false;
    UniqueHandle readyEvent_;
    // Wakes the start-up thread from a step's sleep when the main engine is ready.
    UniqueHandle startupWake_;
    // The pointer's screen position at the last move, from where it was at Create.
    POINT lastCursor_ = {};
    // Where the pointer rested when the full-screen switch moved the window under it,
    // until it moves from there.
    std::optional<POINT> restingCursor_;
    // The system screen saver, switched off while full screen.
    SystemScreenSaverSwitch systemScreenSaver_;
    std::atomic<bool> displayFailed_{false};
    // Drops on the frame window (made with the window).
    std::optional<FrameDropTarget> dropTarget_;
    bool dropTargetRegistered_ = false;
    bool screenSaverFiring_ = false;
    HWND hostWindow_ = nullptr;
    HWND window_ = nullptr;
    FrameHostLink frameHost_{*this};
    // The application object of the main engine.
    ComPtr<ILumaro> application_;
    std::unique_ptr<StartupControls> startupControls_;
};
