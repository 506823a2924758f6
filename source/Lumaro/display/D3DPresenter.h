#pragma once
// The Direct3D device of the frame window and every picture of the Direct3D display
// method. Compose (UI thread, each frame tick) draws the interface pages into the
// interface texture when they changed and the 3D wait cursor into its small multisampled
// target while it shows; RenderIfDue (render thread) decides whether a frame is due and
// lays the video, the interface texture and the wait cursor onto the back buffer and
// presents it. A frame is due at the frame interval only when something changed since
// the last one (a composed interface, the wait cursor, moving video, a picture of the
// player's); an exposed or resized window is presented again at once.
#include "Lumaro/display/DisplayInterfaces.h"
#include "platform/com/ComObject.h"
#include "platform/d3d/Direct3D9.h"
#include "platform/d3dmath/D3DX9Math.h"
#include "platform/kernel/CriticalSection.h"

#include <atomic>

class D3DPresenter final : public ComObject<ID3DPresenter> {
public:
    // The frame interval in milliseconds until SetFrameRate sets one.
    static constexpr DWORD InitialInterval = 33;
    // A slideshow picture is paced at this many milliseconds.
    static constexpr DWORD PicturePacingInterval = 33;

    D3DPresenter() = default;
    ~D3DPresenter() override;

    HRESULT Initialize(HWND window, HWND focusWindow, LONG userValue, IVideoMixer* mixer,
                       IVideoSource* videoSource) override;
    HRESULT Terminate() override;
    HRESULT RenderIfDue(BOOL force) override;
    HRESULT Compose() override;
    HRESULT ClearInterface() override;
    HRESULT Repaint() override;
    HRESULT SetPlayerShowing(BOOL showing) override;
    HRESULT GetVideoSource(IVideoSource** source) override;
    HRESULT SetFrameRate(LONG rate) override;
    HRESULT GetCurrentFrameRate(LONG* rate) override;
    HRESULT GetAverageFrameRate(LONG* rate) override;
    HRESULT GetUserValue(LONG* value) override;
    HRESULT SetRenderLoop(IRenderLoop* renderLoop) override;
    HRESULT GetRenderLoop(IRenderLoop** renderLoop) override;
    HRESULT GetMixer(IVideoMixer** mixer) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetDeviceAndMonitor(IDirect3DDevice9** device, HMONITOR* monitor) override;
    HRESULT GetWindow(HWND* window) override;
    HRESULT ResetDevice(BOOL force) override;
    HRESULT CheckDevice(LONG* needsRecovery, LONG* recreate) override;
    HRESULT Lock() override;
    HRESULT Unlock() override;

    // What the tests and the benchmark look at.
    D3DPRESENT_PARAMETERS PresentParameters() const { return presentParameters_; }
    LONG WaitCursorSize() const { return waitCursorSize_; }
    DWORD Interval() const { return interval_; }
    DWORD FrameCount() const { return frameCount_; }
    // How many times Compose drew the interface into its texture.
    DWORD InterfaceComposeCount() const { return interfaceComposeCount_; }

private:
    HRESULT CreateDevice(BOOL windowed, BOOL maximized, BOOL force, BOOL* created);
    HRESULT CreateResources(UINT width, UINT height);
    void ReleaseResources();
    // Under the device lock RenderIfDue holds.
    HRESULT RenderFrame();
    void DrawInterfaceLayer(LONG width, LONG height, LONG x0, LONG y0);
    void DrawWaitCursorLayer(LONG width, LONG height, const D3DXMATRIX& pixelWorld);
    HRESULT PresentBackBuffer(LONG width, LONG height);
    // Whether a frame drawn now would differ from the last one presented.
    bool FrameChanged();
    // The area the interface takes in the interface texture: the texture's size
    // narrowed to the frame window's client size.
    void InterfaceArea(LONG* width, LONG* height);
    HMONITOR AdapterMonitor();

    CriticalSection deviceLock_;
    LONG initialized_ = 0;
    HWND window_ = nullptr;
    HWND focusWindow_ = nullptr;
    ComPtr<IDirect3DDevice9> device_;
    ComPtr<IVideoSource> videoSource_;
    ComPtr<IVideoMixer> mixer_;
    ComPtr<IRenderLoop> renderLoop_;
    ComPtr<IDirect3DSurface9> backBuffer_;
    ComPtr<IDirect3DSurface9> depthSurface_;
    ComPtr<IDirect3DTexture9> interfaceTexture_;
    ComPtr<IDirect3DSurface9> waitCursorTarget_;
    ComPtr<IDirect3DSurface9> waitCursorDepth_;
    ComPtr<IDirect3DTexture9> waitCursorTexture_;
    ComPtr<IDirect3DTexture9> alphaTexture_;
    ComPtr<IDirect3DPixelShader9> colourShader_;
    ComPtr<IDirect3D9> direct3D_;
    UINT adapter_ = 0;
    D3DPRESENT_PARAMETERS presentParameters_{};
    D3DFORMAT depthFormat_ = D3DFMT_D16;
    D3DMULTISAMPLE_TYPE multiSample_ = D3DMULTISAMPLE_NONE;
    LONG userValue_ = 0;
    DWORD lastFrameTime_ = 0;
    DWORD baseTime_ = 0;
    DWORD previousFrameTime_ = 0;
    DWORD interval_ = InitialInterval;
    DWORD averageFrameTime_ = 0;
    DWORD lastFrameDuration_ = 0;
    LONG waitCursorSize_ = 0;
    UINT interfaceWidth_ = 0;
    UINT interfaceHeight_ = 0;
    LONG waitCursorVisible_ = 0;
    float waitCursorAlpha_ = 0;
    float waitCursorZoom_ = 0;
    LONG waitCursorWidth_ = 0;
    LONG waitCursorHeight_ = 0;
    LONG ready_ = 0;
    LONG picturePacing_ = 0;
    // Under the device lock: the interface texture must be drawn whole by the next
    // Compose; something was composed that no frame presented yet; a frame is presented
    // at once; the player shows a picture of its own.
    bool interfaceStale_ = true;
    bool composedSinceFrame_ = true;
    // The wait cursor's target holds nothing since its last clear.
    bool waitCursorTargetClear_ = false;
    bool repaintDue_ = false;
    bool playerShowing_ = false;
    std::atomic<DWORD> interfaceComposeCount_{0};
    // Counted by the render thread under the device lock; FrameCount reads it from any
    // thread without that lock.
    std::atomic<DWORD> frameCount_{0};
};
