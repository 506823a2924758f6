#pragma once
// The render thread of the Direct3D output, and the surface allocator and image
// presenter of every renderless VMR-9 filter the player attaches: each decoded frame
// is copied into a texture of the stream's own and wakes the thread, so that a new
// picture is shown at once instead of at the next frame interval.
#include "Lumaro/display/VideoStream.h"
#include "platform/com/ComObject.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Handle.h"

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>

class RenderLoop final
        : public ComObject<IRenderLoop, IVMRSurfaceAllocator9, IVMRImagePresenter9, IVMRWindowlessControl9> {
public:
    enum ThreadState : LONG { NotStarted = 0, Running = 1, StopRequested = 2, Stopped = 3 };
    // The longest the render thread sleeps between two looks at the presenter.
    static constexpr ULONGLONG WakeInterval = 5;

    RenderLoop();
    ~RenderLoop() override;

    // IRenderLoop
    HRESULT Initialize(LONG flags, HWND window, HWND focusWindow, ID3DPresenter* presenter) override;
    HRESULT Terminate() override;
    HRESULT AddVideoFilter(IBaseFilter* filter, StreamHandle* handle) override;
    HRESULT RemoveVideoFilter(StreamHandle handle) override;
    HRESULT SetStreamVideoSize(StreamHandle handle, LONG width, LONG height, float aspect) override;
    HRESULT GetStreamAspect(StreamHandle handle, float* aspect) override;
    HRESULT SetStreamOutput(StreamHandle handle, LONG x, LONG y, LONG width, LONG height, float zoom) override;
    HRESULT GetStreamVideoSize(StreamHandle handle, LONG* width, LONG* height) override;
    HRESULT ValidateStream(StreamHandle handle) override;
    HRESULT GetStreamGraph(StreamHandle handle, IFilterGraph** graph) override;
    HRESULT GetPresenter(ID3DPresenter** presenter) override;
    HRESULT GetMixer(IVideoMixer** mixer) override;
    HRESULT GetStreamTexture(StreamHandle handle, IDirect3DTexture9** texture) override;
    HRESULT PeekStreamVideoSize(StreamHandle handle, LONG* width, LONG* height) override;
    HRESULT ReleaseStreamTextures() override;
    HRESULT ChangeDevice(IDirect3DDevice9* device, HMONITOR monitor) override;
    HRESULT CaptureStreamFrame(StreamHandle handle, DWORD* size, BYTE** data) override;

    // IVMRSurfaceAllocator9
    HRESULT InitializeDevice(DWORD_PTR userId, VMR9AllocationInfo* info, DWORD* count) override;
    HRESULT TerminateDevice(DWORD_PTR userId) override;
    HRESULT GetSurface(DWORD_PTR userId, DWORD index, DWORD flags, IDirect3DSurface9** surface) override;
    HRESULT AdviseNotify(IVMRSurfaceAllocatorNotify9* notify) override;

    // IVMRImagePresenter9
    HRESULT StartPresenting(DWORD_PTR userId) override;
    HRESULT StopPresenting(DWORD_PTR userId) override;
    HRESULT PresentImage(DWORD_PTR userId, VMR9PresentationInfo* info) override;

    // IVMRWindowlessControl9
    HRESULT GetNativeVideoSize(LONG* width, LONG* height, LONG* aspectWidth, LONG* aspectHeight) override;
    HRESULT GetMinIdealVideoSize(LONG* width, LONG* height) override;
    HRESULT GetMaxIdealVideoSize(LONG* width, LONG* height) override;
    HRESULT SetVideoPosition(const RECT* source, const RECT* destination) override;
    HRESULT GetVideoPosition(RECT* source, RECT* destination) override;
    HRESULT GetAspectRatioMode(DWORD* mode) override;
    HRESULT SetAspectRatioMode(DWORD mode) override;
    HRESULT SetVideoClippingWindow(HWND window) override;
    HRESULT RepaintVideo(HWND window, HDC context) override;
    HRESULT DisplayModeChanged() override;
    HRESULT GetCurrentImage(BYTE** image) override;
    HRESULT SetBorderColor(COLORREF colour) override;
    HRESULT GetBorderColor(COLORREF* colour) override;

    LONG ThreadStateNow();

private:
    static DWORD RenderThread(void* parameter);
    void RunRenderThread();
    // Waits up to WakeInterval of the current clock; true when a new frame woke it.
    bool WaitForWake();
    void Wake(bool frameArrived);
    // The listed stream of a handle with the right magic, else null; under the lock.
    VideoStream* ListedStream(StreamHandle handle);
    ComPtr<IVideoMixer> PresenterMixer();

    HWND window_ = nullptr;
    CriticalSection lock_;
    LONG initialized_ = 0;
    LONG threadState_ = NotStarted;
    ComPtr<ID3DPresenter> presenter_;
    std::list<std::unique_ptr<VideoStream>> streams_;
    // From ReleaseStreamTextures until ChangeDevice the presenter is between devices: a
    // stream's renderer still holds the old one, so its surfaces are not made meanwhile.
    bool deviceChanging_ = false;
    UniqueHandle thread_;

    std::mutex wakeLock_;
    std::condition_variable wakeChanged_;
    bool frameArrived_ = false;
    bool stopWaiting_ = false;
    unsigned long clockMoves_ = 0;
    ClockWakerToken clockWaker_ = 0;
};
