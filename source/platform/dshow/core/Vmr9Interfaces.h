#pragma once
// The Video Mixing Renderer 9's renderless interfaces with their Windows identifiers
// and slot orders: the filter's configuration and notify faces, and the allocator,
// presenter and windowless faces an application offers it for its own drawing.
#include "platform/com/Unknown.h"
#include "platform/d3d/Direct3DDevice9.h"
#include "platform/dshow/core/Types.h"
#include "platform/gfx/ImagingTypes.h"
#include "platform/screen/Painting.h"
#include "platform/window/ScreenTypes.h"

struct IVMRImageCompositor9;
struct IVMRSurfaceAllocator9;
// Records of the mixer control's operations that are not offered here.
struct VMR9NormalizedRect;
struct VMR9ProcAmpControl;
struct VMR9ProcAmpControlRange;

// A colour as 0x00BBGGRR.
using COLORREF = DWORD;

// Rendering modes of IVMRFilterConfig9.
constexpr DWORD VMR9Mode_Windowed = 1;
constexpr DWORD VMR9Mode_Windowless = 2;
constexpr DWORD VMR9Mode_Renderless = 4;

// Mixing preferences of IVMRMixerControl9.
constexpr DWORD MixerPref9_NoDecimation = 0x00000001;
constexpr DWORD MixerPref9_BiLinearFiltering = 0x00000010;

// Flags of VMR9AllocationInfo.
constexpr DWORD VMR9AllocFlag_3DRenderTarget = 0x0001;
constexpr DWORD VMR9AllocFlag_DXVATarget = 0x0002;
constexpr DWORD VMR9AllocFlag_TextureSurface = 0x0004;
constexpr DWORD VMR9AllocFlag_OffscreenSurface = 0x0008;

// What the filter asks its allocator for: the size, format and pool of its surfaces.
struct VMR9AllocationInfo {
    DWORD dwFlags;
    DWORD dwWidth;
    DWORD dwHeight;
    D3DFORMAT Format;
    D3DPOOL Pool;
    DWORD MinBuffers;
    SIZE szAspectRatio;
    SIZE szNativeSize;
};

// One decoded frame handed to the presenter: its surface and times.
struct VMR9PresentationInfo {
    DWORD dwFlags;
    IDirect3DSurface9* lpSurf;
    REFERENCE_TIME rtStart;
    REFERENCE_TIME rtEnd;
    SIZE szAspectRatio;
    RECT rcSrc;
    RECT rcDst;
    DWORD dwReserved1;
    DWORD dwReserved2;
};

struct IVMRFilterConfig9 : IUnknown {
    static constexpr GUID Iid = MakeGuid("5A804648-4F66-4867-9C43-4F5C822CF1B8");
    virtual HRESULT SetImageCompositor(IVMRImageCompositor9* compositor) = 0;
    virtual HRESULT SetNumberOfStreams(DWORD maxStreams) = 0;
    virtual HRESULT GetNumberOfStreams(DWORD* maxStreams) = 0;
    virtual HRESULT SetRenderingPrefs(DWORD preferences) = 0;
    virtual HRESULT GetRenderingPrefs(DWORD* preferences) = 0;
    virtual HRESULT SetRenderingMode(DWORD mode) = 0;
    virtual HRESULT GetRenderingMode(DWORD* mode) = 0;
};

struct IVMRMixerControl9 : IUnknown {
    static constexpr GUID Iid = MakeGuid("3E1A6C70-2B8D-4F59-A6E4-71C0D92B5E38");
    virtual HRESULT SetAlpha(DWORD stream, float alpha) = 0;
    virtual HRESULT GetAlpha(DWORD stream, float* alpha) = 0;
    virtual HRESULT SetZOrder(DWORD stream, DWORD z) = 0;
    virtual HRESULT GetZOrder(DWORD stream, DWORD* z) = 0;
    virtual HRESULT SetOutputRect(DWORD stream, const VMR9NormalizedRect* rect) = 0;
    virtual HRESULT GetOutputRect(DWORD stream, VMR9NormalizedRect* rect) = 0;
    virtual HRESULT SetBackgroundClr(COLORREF colour) = 0;
    virtual HRESULT GetBackgroundClr(COLORREF* colour) = 0;
    virtual HRESULT SetMixingPrefs(DWORD preferences) = 0;
    virtual HRESULT GetMixingPrefs(DWORD* preferences) = 0;
    virtual HRESULT SetProcAmpControl(DWORD stream, VMR9ProcAmpControl* control) = 0;
    virtual HRESULT GetProcAmpControl(DWORD stream, VMR9ProcAmpControl* control) = 0;
    virtual HRESULT GetProcAmpControlRange(DWORD stream, VMR9ProcAmpControlRange* range) = 0;
};

// The filter's side of a custom allocator: the allocator is told the device and
// asks the filter to make its surfaces.
struct IVMRSurfaceAllocatorNotify9 : IUnknown {
    static constexpr GUID Iid = MakeGuid("DCA3F5DF-BB3A-4D03-BD81-84614BFBFA0C");
    // A null allocator detaches the current one.
    virtual HRESULT AdviseSurfaceAllocator(DWORD_PTR userId, IVMRSurfaceAllocator9* allocator) = 0;
    virtual HRESULT SetD3DDevice(IDirect3DDevice9* device, HMONITOR monitor) = 0;
    // The device was made anew: the filter asks the allocator for new surfaces.
    virtual HRESULT ChangeD3DDevice(IDirect3DDevice9* device, HMONITOR monitor) = 0;
    // Makes *count surfaces as the info asks into the array; *count is what was made.
    virtual HRESULT AllocateSurfaceHelper(VMR9AllocationInfo* info, DWORD* count, IDirect3DSurface9** surfaces) = 0;
    virtual HRESULT NotifyEvent(LONG code, LONG_PTR parameter1, LONG_PTR parameter2) = 0;
};

struct IVMRSurfaceAllocator9 : IUnknown {
    static constexpr GUID Iid = MakeGuid("8D5148EA-3F5D-46CF-9DF1-D1B896EEDB1F");
    // *count is the buffers the filter wants in and the buffers made out.
    virtual HRESULT InitializeDevice(DWORD_PTR userId, VMR9AllocationInfo* info, DWORD* count) = 0;
    virtual HRESULT TerminateDevice(DWORD_PTR userId) = 0;
    virtual HRESULT GetSurface(DWORD_PTR userId, DWORD index, DWORD flags, IDirect3DSurface9** surface) = 0;
    virtual HRESULT AdviseNotify(IVMRSurfaceAllocatorNotify9* notify) = 0;
};

struct IVMRImagePresenter9 : IUnknown {
    static constexpr GUID Iid = MakeGuid("69188C61-12A3-40F0-8FFC-342E7B433FD7");
    virtual HRESULT StartPresenting(DWORD_PTR userId) = 0;
    virtual HRESULT StopPresenting(DWORD_PTR userId) = 0;
    virtual HRESULT PresentImage(DWORD_PTR userId, VMR9PresentationInfo* info) = 0;
};

struct IVMRWindowlessControl9 : IUnknown {
    static constexpr GUID Iid = MakeGuid("8F537D09-F85E-4414-B23B-502E54C79927");
    virtual HRESULT GetNativeVideoSize(LONG* width, LONG* height, LONG* aspectWidth, LONG* aspectHeight) = 0;
    virtual HRESULT GetMinIdealVideoSize(LONG* width, LONG* height) = 0;
    virtual HRESULT GetMaxIdealVideoSize(LONG* width, LONG* height) = 0;
    virtual HRESULT SetVideoPosition(const RECT* source, const RECT* destination) = 0;
    virtual HRESULT GetVideoPosition(RECT* source, RECT* destination) = 0;
    virtual HRESULT GetAspectRatioMode(DWORD* mode) = 0;
    virtual HRESULT SetAspectRatioMode(DWORD mode) = 0;
    virtual HRESULT SetVideoClippingWindow(HWND window) = 0;
    virtual HRESULT RepaintVideo(HWND window, HDC context) = 0;
    virtual HRESULT DisplayModeChanged() = 0;
    // A packed DIB in a CoTaskMemAlloc'ed block.
    virtual HRESULT GetCurrentImage(BYTE** image) = 0;
    virtual HRESULT SetBorderColor(COLORREF colour) = 0;
    virtual HRESULT GetBorderColor(COLORREF* colour) = 0;
};
