#pragma once
// The Direct3D 9 object over EGL and OpenGL ES. The runtime is this layer, so it
// is present wherever an EGL display can be opened: the default display (the
// platform EGL_PLATFORM names), or Mesa's surfaceless platform when the
// environment names no platform and no screen. Only adapter 0 exists.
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

struct IDirect3D9 : IUnknown {
    static constexpr GUID Iid = MakeGuid("81BDCBCA-64D4-426D-AE8D-AD0147F4275C");

    virtual UINT GetAdapterCount() = 0;
    // D3DERR_INVALIDCALL for another adapter or a null record; D3DERR_NOTAVAILABLE
    // when no OpenGL ES context can be made.
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
    // D3DERR_NOTAVAILABLE when the device has no OpenGL ES 3 context (its
    // capabilities cannot be known) or for a device type other than HAL.
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) = 0;
};

// Whether the runtime is there: an EGL display opens and initialises.
bool IsDirect3D9RuntimePresent();

// A new object with one reference, or null when the SDK version is not
// D3D_SDK_VERSION or no EGL display opens.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);
