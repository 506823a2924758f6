#pragma once
// The full-screen frame as the host window, the player and the engines reach it: the
// frame's internal interface, in its slot order. It has no IUnknown: Release drops the
// reference the creator holds. Results are HRESULTs unless said otherwise.
#include "idl/HostCallbacks.h"
#include "idl/LoadingAbort.h"
#include "platform/com/Unknown.h"
#include "platform/window/WindowTypes.h"

#include <string>

struct IBaseFilter;
struct IClassFactory;
struct IDirect3DDevice9;
struct ILumaro;
struct ILumaroOSD;
struct PlayerHostInterface;

// What the host hands the frame at its start, in the order the frame takes it.
struct FrameCreateParams {
    HINSTANCE instance = nullptr;
    std::wstring programFolder;
    std::wstring dataFolder;
    std::wstring extensionsFolder;
    std::wstring skinFolder;
    std::wstring startupFolder;
    std::wstring theme;
    std::wstring language;
    std::wstring screenSaverVideo;
    // The display method (OSDScreenMode).
    DWORD mode = 0;
    // "TextSize" - 2.
    LONG textSizeStep = 0;
    // Window styles the frame removes from the host window while full screen.
    DWORD fullScreenStyleMask = 0;
    LONG width = 0;
    LONG height = 0;
    LONG monitorWidth = 0;
    LONG monitorHeight = 0;
    // 0.0: the aspect ratio follows the monitor.
    float aspectRatio = 0.0f;
    PlayerHostInterface* player = nullptr;
    HostCallbacks* hostCallbacks = nullptr;
    LONG layoutWidth = 640;
    LONG layoutHeight = 480;
    LONG layoutMaxWidth = 1024;
    LONG layoutMaxHeight = 1024;
    // Hundredths of a decibel.
    LONG soundVolume = -2000;
    BOOL startFullScreen = FALSE;
    BOOL engineFlag = TRUE;
    BOOL debug = FALSE;
    LONG transporterX = 0;
    LONG transporterY = 0;
    DWORD transporterSnap = 0;
    DWORD transporterHidden = 0;
};

struct IFullScreenFrame {
    virtual void Release() = 0;
    // 0x88880002 when the Xcard output cannot be sized.
    virtual HRESULT InitXcardOutput() = 0;
    // 0x88880001 when the presentation chain cannot start.
    virtual HRESULT Create(const FrameCreateParams& params) = 0;
    virtual HRESULT StartStartupThread() = 0;
    virtual HRESULT StopStartupThread() = 0;
    // 0x88880003 (theme), 0x88880004 (languages), 0x88880007 to 0x88880009 (the
    // application object).
    virtual HRESULT InitMainEngine() = 0;
    virtual HRESULT Destroy() = 0;
    // Non-zero when the display failed while the program ran.
    virtual BOOL HasDisplayFailed() = 0;
    virtual HRESULT AddVideoFilter(IBaseFilter* filter, DWORD* handle) = 0;
    virtual HRESULT RemoveVideoFilter(DWORD handle) = 0;
    virtual HRESULT SetStreamVideoSize(DWORD handle, LONG width, LONG height, float aspect) = 0;
    virtual HRESULT GetStreamAspect(DWORD handle, float* aspect) = 0;
    virtual HRESULT SetStreamOutput(DWORD handle, float x, float y, float width, float height, float zoom) = 0;
    virtual HRESULT GetStreamVideoSize(DWORD handle, LONG* width, LONG* height) = 0;
    virtual HRESULT GetScaledAspectRatio(float* aspect) = 0;
    virtual HRESULT GetVideoOverscanFractions(float* left, float* top, float* right, float* bottom) = 0;
    virtual HRESULT AttachOverlayMixer(IBaseFilter* filter) = 0;
    virtual HRESULT DetachOverlayMixer() = 0;
    virtual HRESULT GetXcardFrame(DWORD** buffer, LONG* width, LONG* height) = 0;
    virtual HRESULT PresentFrame(LONG kind, BOOL flag) = 0;
    virtual HRESULT OnCommand(LONG vmsg, BOOL* handled) = 0;
    // Whether the engine took the character.
    virtual BOOL OnChar(UINT code) = 0;
    virtual HRESULT OnActivate(BOOL active, BOOL deferred) = 0;
    virtual HRESULT SetMinimized(BOOL minimized) = 0;
    virtual HRESULT ShowWindowCommand(BOOL maximize) = 0;
    virtual HRESULT SetFullScreen(BOOL full) = 0;
    // 0x1000 while full screen, else 0.
    virtual DWORD IsFullScreen() = 0;
    virtual HRESULT SetAspectRatio(float aspect) = 0;
    virtual HRESULT SetAntiflickerOverride(DWORD value) = 0;
    virtual HRESULT GetWindow(HWND* window) = 0;
    virtual HRESULT GetOsd(ILumaroOSD** osd) = 0;
    virtual HRESULT OnMouseWheel(LONG delta) = 0;
    virtual HRESULT GetResizeGripThreshold(LONG* value) = 0;
    virtual HRESULT GetTransporterPlacement(LONG* x, LONG* y, DWORD* snap, DWORD* hidden) = 0;
    // While an item loads: the abort ends the load when the user backs out; with count set
    // the wait is counted, which brings up the wait cursor after its delay.
    virtual HRESULT BeginBusy(LoadingAbort* abort, LONG count) = 0;
    virtual HRESULT EndBusy(LONG count) = 0;
    virtual HRESULT FireEvent(const wchar_t* name) = 0;
    virtual HRESULT Activate() = 0;
    virtual HRESULT MarkExiting() = 0;
    virtual HRESULT XcardQuery(LONG width, LONG height) = 0;
    virtual HRESULT CaptureStreamFrame(DWORD handle, DWORD* size, BYTE** data) = 0;
    virtual HRESULT GetDvdParentalLevel(LONG* level) = 0;
    virtual HRESULT LockParentalControl() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual HRESULT InvalidateLayers() = 0;
    virtual HRESULT EnableRendering() = 0;
    virtual HRESULT CapturePicture(void* destination, LONG width, LONG height) = 0;
    // 1.0 without an engine.
    virtual float GetAspectRatio() = 0;
    virtual HRESULT ApplyScreenAspect() = 0;
    virtual HRESULT AddDemoMessage(LONG vmsg) = 0;
    virtual HRESULT GetAppObject(ILumaro** app) = 0;
    virtual BOOL IsBusy() = 0;
    // The frame's class object, which the program registers for automation clients.
    virtual HRESULT GetServer(IClassFactory** server) = 0;
    virtual HRESULT UpdateTopmost() = 0;
    virtual LRESULT SendToWindow(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual HRESULT SuspendResume(BOOL resume) = 0;
    virtual HRESULT OnPowerResume() = 0;

protected:
    ~IFullScreenFrame() = default;
};
