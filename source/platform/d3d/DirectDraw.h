#pragma once
// The DirectDraw objects of the overlay output: the DirectDraw object that makes
// surfaces and knows the program's window, and surfaces that are described, locked and
// blitted. Only what the overlay copy calls is here. DirectDraw does not exist on Linux: SimulatedDirectDraw.h
// keeps its surfaces in memory.
#include "platform/com/Unknown.h"
#include "platform/kernel/Handle.h"
#include "platform/window/WindowTypes.h"

constexpr DWORD DDSD_CAPS = 0x1;
constexpr DWORD DDSD_HEIGHT = 0x2;
constexpr DWORD DDSD_WIDTH = 0x4;
constexpr DWORD DDSD_PITCH = 0x8;
constexpr DWORD DDSD_PIXELFORMAT = 0x1000;
constexpr DWORD DDSD_CKDESTOVERLAY = 0x2000;
constexpr DWORD DDSD_LPSURFACE = 0x800;

constexpr DWORD DDPF_RGB = 0x40;

constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x800;

constexpr DWORD DDLOCK_WAIT = 0x1;

constexpr DWORD DDSCL_NORMAL = 0x8;

constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = MakeHResult(0x88760091);
constexpr HRESULT DDERR_SURFACEBUSY = MakeHResult(0x887601AE);
constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;

struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};

struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    DWORD dwRGBBitCount;
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
};

struct DDSCAPS {
    DWORD dwCaps;
};

// A surface's description: the flags say which fields count. lPitch and lpSurface are
// given by Lock.
struct DDSURFACEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;
    void* lpSurface;
    DDCOLORKEY ddckCKDestOverlay;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
};

struct DDBLTFX {
    DWORD dwSize;
    DWORD dwDDFX;
    DWORD dwFillColor;
};

struct IDirectDrawSurface : IUnknown {
    static constexpr GUID Iid = MakeGuid("54140E02-FC36-45B6-9AB2-FC09BDC189D0");

    virtual HRESULT GetSurfaceDesc(DDSURFACEDESC* description) = 0;
    // The surface's memory (lpSurface, lPitch) until Unlock; the rectangle must be null
    // (the whole surface). DDERR_SURFACEBUSY while it is locked.
    virtual HRESULT Lock(RECT* rect, DDSURFACEDESC* description, DWORD flags, HANDLE event) = 0;
    virtual HRESULT Unlock(RECT* rect) = 0;
    // Copies the source rectangle of the source to the destination rectangle of this
    // surface, of the same size and bit count (no stretching), cut to this surface.
    virtual HRESULT Blt(RECT* destination, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags,
                        DDBLTFX* effects) = 0;
};

struct IDirectDraw : IUnknown {
    static constexpr GUID Iid = MakeGuid("3DD58335-CCE9-4579-93A0-53174C02D6C3");

    // A surface in system memory of the description's width, height and RGB pixel
    // format (16, 24 or 32 bits).
    virtual HRESULT CreateSurface(DDSURFACEDESC* description, IDirectDrawSurface** surface, IUnknown* outer) = 0;
    // The window the program shows itself in, sharing the display with other programs
    // (DDSCL_NORMAL, the only level); a null window for none.
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
};
