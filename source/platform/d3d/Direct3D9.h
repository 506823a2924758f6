#pragma once
// The Direct3D 9 object over EGL and OpenGL ES. The runtime is this layer, so it
// is present wherever an EGL display can be opened: the default display (the
// platform EGL_PLATFORM names), or Mesa's surfaceless platform when the
// environment names no platform and no screen. The adapters are the
// displays of the screen, all rendered by that one display.
//
// The adapter's description is GL_VENDOR and GL_RENDERER joined by a blank, its
// driver GL_VERSION, its device name the DRM card it renders on ("card0"; empty
// for a software renderer). Capabilities come from an OpenGL ES 3 context: the
// device type is HAL for any EGL device (Direct3D here is OpenGL), texture sizes,
// blend stages and render targets are the GL limits, the blend, filter, address
// and texture operations are those every OpenGL ES 3 device has, and the pixel
// shader version is the context's major version.
#include "platform/com/Unknown.h"
#include "platform/d3d/D3D9Types.h"
#include "platform/d3d/Direct3DDevice9.h"
#include "platform/window/ScreenTypes.h"

struct IDirect3D9 : IUnknown {
    static constexpr GUID Iid = MakeGuid("81BDCBCA-64D4-426D-AE8D-AD0147F4275C");

    // SDL's displays while video runs (at least 1).
    virtual UINT GetAdapterCount() = 0;
    // D3DERR_INVALIDCALL for another adapter or a null record; D3DERR_NOTAVAILABLE
    // when no OpenGL ES context can be made.
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
    // D3DERR_NOTAVAILABLE when the device has no OpenGL ES 3 context (its
    // capabilities cannot be known) or for a device type other than HAL.
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) = 0;
    // D3D_OK for A8R8G8B8 and X8R8G8B8 textures, surfaces and render targets, for
    // the planar video formats YV12 and NV12 as plain surfaces (no usage) and for
    // the depth formats D24S8, D24X8 and D16 as depth stencils; else
    // D3DERR_NOTAVAILABLE.
    // The SDL display's monitor, as MonitorFromWindow answers it; null for an
    // adapter that is no display.
    virtual HMONITOR GetAdapterMonitor(UINT adapter) = 0;
    // The display's current size and refresh rate, format X8R8G8B8.
    // D3DERR_NOTAVAILABLE while no video runs.
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE type, D3DFORMAT format) = 0;
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthFormat) = 0;
    // D3D_OK for a sample count the context renders (GL_MAX_SAMPLES), with one
    // quality level.
    virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT format, BOOL windowed,
                                               D3DMULTISAMPLE_TYPE type, DWORD* qualityLevels) = 0;
    // A device of its own OpenGL ES context rendering into a back buffer of the
    // parameters' size. With a device window (the parameters' window, else the
    // focus window) Present shows the back buffer on the window's top-level
    // window: windowed, a width or height of 0 takes the window's; full screen
    // presents the whole back buffer onto the whole window. Windows on X11
    // only (else D3DERR_NOTAVAILABLE).
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviour,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) = 0;
};

// Whether the runtime is there: an EGL display opens and initialises.
bool IsDirect3D9RuntimePresent();

// A new object with one reference, or null when the SDK version is not
// D3D_SDK_VERSION or no EGL display opens.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);
