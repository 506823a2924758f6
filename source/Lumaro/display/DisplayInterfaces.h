#pragma once
// The private faces of the Direct3D output's four objects: the render loop (render
// thread and VMR-9 allocator), the presenter (device and frames), the video mixer
// (video layer of a frame) and the video source (the presenter's door to the frame).
#include "Lumaro/display/RenderClient.h"
#include "platform/dshow/core/FilterInterfaces.h"
#include "platform/dshow/core/GraphInterfaces.h"
#include "platform/window/ScreenTypes.h"

struct ID3DPresenter;
struct IVideoMixer;

// A VMR-9 stream of the render loop: the stream's address, also the filter's user id.
using StreamHandle = DWORD_PTR;

struct IRenderLoop : IUnknown {
    static constexpr GUID Iid = MakeGuid("3A54122C-1180-4468-B997-3A427841D6DE");
    virtual HRESULT Initialize(LONG flags, HWND window, HWND focusWindow, ID3DPresenter* presenter) = 0;
    virtual HRESULT Terminate() = 0;
    virtual HRESULT AddVideoFilter(IBaseFilter* filter, StreamHandle* handle) = 0;
    virtual HRESULT RemoveVideoFilter(StreamHandle handle) = 0;
    virtual HRESULT SetStreamVideoSize(StreamHandle handle, LONG width, LONG height, float aspect) = 0;
    virtual HRESULT GetStreamAspect(StreamHandle handle, float* aspect) = 0;
    virtual HRESULT SetStreamOutput(StreamHandle handle, LONG x, LONG y, LONG width, LONG height, float zoom) = 0;
    virtual HRESULT GetStreamVideoSize(StreamHandle handle, LONG* width, LONG* height) = 0;
    virtual HRESULT ValidateStream(StreamHandle handle) = 0;
    virtual HRESULT GetStreamGraph(StreamHandle handle, IFilterGraph** graph) = 0;
    virtual HRESULT GetPresenter(ID3DPresenter** presenter) = 0;
    virtual HRESULT GetMixer(IVideoMixer** mixer) = 0;
    virtual HRESULT GetStreamTexture(StreamHandle handle, IDirect3DTexture9** texture) = 0;
    virtual HRESULT PeekStreamVideoSize(StreamHandle handle, LONG* width, LONG* height) = 0;
    virtual HRESULT ReleaseStreamTextures() = 0;
    virtual HRESULT ChangeDevice(IDirect3DDevice9* device, HMONITOR monitor) = 0;
    // The stream's current picture as a BMP file image in a CoTaskMemAlloc'ed block.
    virtual HRESULT CaptureStreamFrame(StreamHandle handle, DWORD* size, BYTE** data) = 0;
};

struct IVideoSource : IUnknown {
    static constexpr GUID Iid = MakeGuid("102A1639-48DA-4C93-8B2E-EFF597B01E01");
    virtual HRESULT SetDevice(IDirect3DDevice9* device) = 0;
    virtual HRESULT OnDeviceCreated(IDirect3DDevice9* device) = 0;
    virtual HRESULT OnDeviceLost() = 0;
    // S_OK when the interface would draw otherwise than at the last RenderInterface,
    // S_FALSE when it draws the same picture.
    virtual HRESULT InterfaceChanged(IDirect3DDevice9* device) = 0;
    virtual HRESULT RenderInterface(IDirect3DDevice9* device, LONG x, LONG y, LONG width, LONG height) = 0;
    virtual HRESULT GetClient(IRenderClient** client) = 0;
    virtual HRESULT SetPresenter(ID3DPresenter* presenter) = 0;
    virtual HRESULT GetPresenter(ID3DPresenter** presenter) = 0;
    virtual HRESULT GetDeviceOptions(LONG* windowed, LONG* maximized) = 0;
    virtual HRESULT RenderWaitCursor(IDirect3DDevice9* device, LONG size, LONG* active, LONG* width, LONG* height,
                                     float* progress, float* easedProgress) = 0;
    virtual HRESULT GetPixelAspect(float* aspect) = 0;
    virtual HRESULT GetClientSize(LONG* width, LONG* height) = 0;
};

struct IVideoMixer : IUnknown {
    static constexpr GUID Iid = MakeGuid("35CE8FF4-3673-42F8-A2FF-544F3AFA2DE2");
    virtual HRESULT SetPresenter(ID3DPresenter* presenter) = 0;
    virtual HRESULT GetPresenter(ID3DPresenter** presenter) = 0;
    virtual HRESULT SetDevice(IDirect3DDevice9* device) = 0;
    virtual HRESULT IsReady() = 0;
    // Draws the video layer of a frame; *picturePacing is 1 while a slideshow picture
    // is shown.
    virtual HRESULT Draw(IDirect3DDevice9* device, IDirect3DPixelShader9* shader, float pixelAspect,
                         IRenderClient* client, LONG width, LONG height, LONG* picturePacing) = 0;
    // S_OK while the video layer changes from frame to frame without new frames arriving
    // (streams are attached, the last picture still fades), S_FALSE when it is still.
    virtual HRESULT IsMoving() = 0;
    virtual HRESULT GetStreamVideoSize(StreamHandle handle, LONG* width, LONG* height) = 0;
    virtual HRESULT GetStreamSourceRect(StreamHandle handle, RECT* rect) = 0;
    virtual HRESULT GetStreamDestRect(StreamHandle handle, RECT* rect) = 0;
    virtual HRESULT GetStreamZOrder(StreamHandle handle, LONG* z) = 0;
    virtual HRESULT SetStreamZOrder(StreamHandle handle, LONG z) = 0;
    virtual HRESULT GetStreamAlpha(StreamHandle handle, float* alpha) = 0;
    virtual HRESULT SetStreamAlpha(StreamHandle handle, float alpha) = 0;
    virtual HRESULT GetUserValue(LONG* value) = 0;
    virtual HRESULT SetUserValue(LONG value) = 0;
    virtual HRESULT AddStream(StreamHandle handle, LONG videoWidth, LONG videoHeight, LONG textureWidth,
                              LONG textureHeight) = 0;
    virtual HRESULT RemoveStream(StreamHandle handle) = 0;
    virtual HRESULT ReleaseDeviceResources() = 0;
};

struct ID3DPresenter : IUnknown {
    static constexpr GUID Iid = MakeGuid("476B9DBC-D303-4E71-A568-2738F81E58AE");
    virtual HRESULT Initialize(HWND window, HWND focusWindow, LONG userValue, IVideoMixer* mixer,
                               IVideoSource* videoSource) = 0;
    virtual HRESULT Terminate() = 0;
    virtual HRESULT RenderIfDue(BOOL force) = 0;
    virtual HRESULT Compose() = 0;
    virtual HRESULT ClearInterface() = 0;
    // The window was exposed or resized: the render thread presents a frame at once.
    virtual HRESULT Repaint() = 0;
    // While the player shows (or starts showing) a picture of its own, frames are
    // presented at the frame rate even when nothing else changed.
    virtual HRESULT SetPlayerShowing(BOOL showing) = 0;
    virtual HRESULT GetVideoSource(IVideoSource** source) = 0;
    // In 1/100 frames per second.
    virtual HRESULT SetFrameRate(LONG rate) = 0;
    virtual HRESULT GetCurrentFrameRate(LONG* rate) = 0;
    virtual HRESULT GetAverageFrameRate(LONG* rate) = 0;
    virtual HRESULT GetUserValue(LONG* value) = 0;
    virtual HRESULT SetRenderLoop(IRenderLoop* renderLoop) = 0;
    virtual HRESULT GetRenderLoop(IRenderLoop** renderLoop) = 0;
    virtual HRESULT GetMixer(IVideoMixer** mixer) = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual HRESULT GetDeviceAndMonitor(IDirect3DDevice9** device, HMONITOR* monitor) = 0;
    virtual HRESULT GetWindow(HWND* window) = 0;
    virtual HRESULT ResetDevice(BOOL force) = 0;
    virtual HRESULT CheckDevice(LONG* needsRecovery, LONG* recreate) = 0;
    virtual HRESULT Lock() = 0;
    virtual HRESULT Unlock() = 0;
};
