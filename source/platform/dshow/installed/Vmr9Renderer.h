#pragma once
// The Video Mixing Renderer 9 of display method 1 ("VMR9 Renderer") in renderless mode:
// it takes planar pictures (YV12, IYUV/I420, NV12) and RGB32 ones and hands each to the
// allocator-presenter that the application advised (the render loop of the Direct3D
// output).
//
// Surfaces are asked of the allocator (InitializeDevice, one X8R8G8B8 surface of the
// picture's size) when the input connects, and again before the next frame after a
// new allocator or a new device (AdviseSurfaceAllocator, ChangeD3DDevice): the
// allocator's calls are only ever made from the connecting or the streaming thread,
// never from inside the allocator's own calls. Each frame is written into a
// system-memory surface through the Direct3D layer's surface lock (a planar picture
// into a YV12 or NV12 surface, one copy a plane; an IYUV picture's U and V trade
// places), copied into the allocator's surface with UpdateSurface, which converts a
// planar one to RGB on the GPU, as late as the draw that shows it (both run on the
// device's own thread), and presented
// with the sample's times. Without an allocator frames are dropped.
// StartPresenting and StopPresenting follow Run and Stop; lateness goes upstream as
// every renderer reports it. Paused, it steps frames (IVideoFrameStep).
#include "platform/dshow/core/BaseRenderer.h"
#include "platform/dshow/core/Vmr9Interfaces.h"
#include "platform/dshow/installed/PlanarPicture.h"

#include <optional>

class Vmr9Renderer
        : public WithInterfaces<CBaseVideoRenderer, IVMRFilterConfig9, IVMRMixerControl9, IVMRSurfaceAllocatorNotify9> {
public:
    static constexpr CLSID Clsid = MakeGuid("51B4ABF3-748F-4E3B-A276-C828330E926A");

    Vmr9Renderer();
    ~Vmr9Renderer() override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT Stop() override;

    // IVMRFilterConfig9: modes 1, 2 and 4, set before the input connects; 1 to 16 streams.
    HRESULT SetImageCompositor(IVMRImageCompositor9*) override { return E_NOTIMPL; }
    HRESULT SetNumberOfStreams(DWORD maxStreams) override;
    HRESULT GetNumberOfStreams(DWORD* maxStreams) override;
    HRESULT SetRenderingPrefs(DWORD preferences) override;
    HRESULT GetRenderingPrefs(DWORD* preferences) override;
    HRESULT SetRenderingMode(DWORD mode) override;
    HRESULT GetRenderingMode(DWORD* mode) override;

    // IVMRMixerControl9: only the mixing preferences are kept.
    HRESULT SetAlpha(DWORD, float) override { return E_NOTIMPL; }
    HRESULT GetAlpha(DWORD, float*) override { return E_NOTIMPL; }
    HRESULT SetZOrder(DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT GetZOrder(DWORD, DWORD*) override { return E_NOTIMPL; }
    HRESULT SetOutputRect(DWORD, const VMR9NormalizedRect*) override { return E_NOTIMPL; }
    HRESULT GetOutputRect(DWORD, VMR9NormalizedRect*) override { return E_NOTIMPL; }
    HRESULT SetBackgroundClr(COLORREF) override { return E_NOTIMPL; }
    HRESULT GetBackgroundClr(COLORREF*) override { return E_NOTIMPL; }
    HRESULT SetMixingPrefs(DWORD preferences) override;
    HRESULT GetMixingPrefs(DWORD* preferences) override;
    HRESULT SetProcAmpControl(DWORD, VMR9ProcAmpControl*) override { return E_NOTIMPL; }
    HRESULT GetProcAmpControl(DWORD, VMR9ProcAmpControl*) override { return E_NOTIMPL; }
    HRESULT GetProcAmpControlRange(DWORD, VMR9ProcAmpControlRange*) override { return E_NOTIMPL; }

    // IVMRSurfaceAllocatorNotify9. VFW_E_WRONG_STATE for an allocator outside the
    // renderless mode.
    HRESULT AdviseSurfaceAllocator(DWORD_PTR userId, IVMRSurfaceAllocator9* allocator) override;
    HRESULT SetD3DDevice(IDirect3DDevice9* device, HMONITOR monitor) override;
    HRESULT ChangeD3DDevice(IDirect3DDevice9* device, HMONITOR monitor) override;
    // Render-target textures of the device, one surface each; on failure none is kept.
    HRESULT AllocateSurfaceHelper(VMR9AllocationInfo* info, DWORD* count, IDirect3DSurface9** surfaces) override;
    // Posts the event to the graph.
    HRESULT NotifyEvent(LONG code, LONG_PTR parameter1, LONG_PTR parameter2) override;

private:
    // What the allocator calls need, taken under the lock.
    struct Presentation {
        ComPtr<IVMRSurfaceAllocator9> allocator;
        ComPtr<IVMRImagePresenter9> presenter;
        ComPtr<IDirect3DDevice9> device;
        DWORD_PTR userId = 0;
    };
    Presentation Current();
    // Asks the allocator for the picture's surfaces when they are due.
    HRESULT AllocateSurfacesIfDue();
    // The system-memory surface a frame of the header's size and format is written into,
    // made on first use on the given device and kept while that device is still the
    // filter's and frames keep that size and format, so a copy never outgrows it.
    HRESULT StagingSurface(IDirect3DDevice9* device, const BITMAPINFOHEADER& header,
                           const std::optional<PlanarFormat>& planar, ComPtr<IDirect3DSurface9>& staging);

    CriticalSection lock_;
    DWORD mode_ = VMR9Mode_Windowed;
    DWORD streams_ = 1;
    DWORD renderingPrefs_ = 0;
    DWORD mixingPrefs_ = 0;
    ComPtr<IVMRSurfaceAllocator9> allocator_;
    ComPtr<IVMRImagePresenter9> presenter_;
    DWORD_PTR userId_ = 0;
    ComPtr<IDirect3DDevice9> device_;
    ComPtr<IDirect3DSurface9> staging_;
    bool surfacesDue_ = false;
    bool surfacesMade_ = false;
    LONG width_ = 0;
    LONG height_ = 0;
    // The connected type's planar format; empty for RGB32.
    std::optional<PlanarFormat> planar_;
};
