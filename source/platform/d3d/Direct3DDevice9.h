#pragma once
// The Direct3D 9 device and its resources over OpenGL ES 3. Each device runs
// every call on a GL thread of its own, in call order: callers on any thread
// (serialised by their own lock) never see GL. Calls that only change state or
// draw are queued and answer D3D_OK at once; calls that return something, hand
// out memory or create objects wait for the queue.
//
// The back buffer is a framebuffer object; on a window, Present copies it
// onto the window.
// Direct3D's conventions hold throughout: row 0 of a surface is its top row,
// texture coordinate v = 0 is row 0, clip-space y points up, depth runs 0..1
// and matrices transform row vectors.
#include "platform/com/Unknown.h"
#include "platform/d3d/D3D9Types.h"

struct IDirect3DDevice9;

struct IDirect3DSurface9 : IUnknown {
    static constexpr GUID Iid = MakeGuid("0CFBAF3A-9FF6-429A-99B3-A2796AF8B89B");

    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    // System-memory surfaces, planar video surfaces of either pool (whole only: the
    // rectangle null or the surface's; a default-pool one is uploaded at UnlockRect
    // unless locked D3DLOCK_READONLY) and levels of managed textures (through the
    // texture); a render target cannot be locked. The rectangle may be null.
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

struct IDirect3DBaseTexture9 : IUnknown {
    static constexpr GUID Iid = MakeGuid("580CA87E-1D3C-4D54-991D-B7D3E3C298CE");

    virtual DWORD GetLevelCount() = 0;
};

struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
    static constexpr GUID Iid = MakeGuid("85C31227-3DE5-4F00-9B3A-F11AC38C18B5");
    using Base = IDirect3DBaseTexture9;

    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
    // Managed textures only: the level's pixels, uploaded at UnlockRect.
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
};

struct IDirect3DPixelShader9 : IUnknown {
    static constexpr GUID Iid = MakeGuid("6D3BDBDC-5B02-4415-B852-CE5E8BCCB289");
};

struct IDirect3DVertexShader9 : IUnknown {
    static constexpr GUID Iid = MakeGuid("EFC5557E-6265-4613-8A94-43857889EB36");
};

struct IDirect3DDevice9 : IUnknown {
    static constexpr GUID Iid = MakeGuid("D0223B96-BF7A-43FD-92BD-A43B0D82B9EB");

    // D3D_OK, or D3DERR_DEVICELOST while the device is lost: from a loss until
    // its Reset, every call of the device but Reset fails so.
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
    virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) = 0;
    // Rebuilds the back buffer for the new parameters; every default-pool
    // resource the caller still holds must have been released (else
    // D3DERR_INVALIDCALL, as Direct3D answers). Ends a loss.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
    // On a window: the back buffer's source rectangle into the window's
    // destination rectangle (each whole when null; rectangles with the copy
    // swap effect only). The window and region arguments are not used.
    virtual HRESULT Present(const RECT* source, const RECT* destination, HWND window, const void* dirtyRegion) = 0;
    virtual HRESULT GetBackBuffer(UINT swapChain, UINT index, DWORD type, IDirect3DSurface9** surface) = 0;

    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, void* sharedHandle) = 0;
    virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                       DWORD quality, BOOL lockable, IDirect3DSurface9** surface,
                                       void* sharedHandle) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL discard,
                                              IDirect3DSurface9** surface, void* sharedHandle) = 0;
    // Copies a system-memory surface's rectangle into a default-pool surface at
    // the point (the whole surface at (0, 0) when both are null). A planar video
    // surface is copied whole into one of the same format and size, or its
    // rectangle converted into a colour surface (PlanarConversion.h).
    virtual HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                                  const POINT* destinationPoint) = 0;
    // Copies a render target into a system-memory surface of the same size.
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) = 0;
    // Copies between render-target surfaces (resolving multisampling), scaling
    // with the filter (LINEAR, or nearest for NONE and POINT). A default-pool
    // planar video surface is converted into an RGB target (PlanarConversion.h).
    virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                                const RECT* destinationRect, D3DTEXTUREFILTERTYPE filter) = 0;
    virtual HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) = 0;
    // System memory, or the default pool for the planar video formats YV12 and
    // NV12 (PlanarFormats.h), which start black.
    virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, void* sharedHandle) = 0;
    virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) = 0;
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT primitiveCount,
                                           const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                           UINT stride) = 0;
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    // Only null (the fixed-function vertex stage) is taken.
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    // The function is the token stream of D3DXAssembleShader.
    virtual HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) = 0;
};
