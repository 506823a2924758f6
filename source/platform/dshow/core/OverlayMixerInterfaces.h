#pragma once
// What the Overlay Mixer offers the program that draws over its overlay: the DirectDraw
// objects it presents with (IDDrawExclModeVideo), a callback for overlay updates, and
// its input pin's colour key, aspect-ratio mode and overlay colour controls
// (IMixerPinConfig2). The installed Overlay Mixer offers them over a simulated
// DirectDraw primary surface.
#include "platform/d3d/DirectDraw.h"

using COLORREF = DWORD;

enum AM_ASPECT_RATIO_MODE : DWORD {
    AM_ARMODE_STRETCHED = 0,
    AM_ARMODE_LETTER_BOX = 1,
    AM_ARMODE_CROP = 2,
    AM_ARMODE_STRETCHED_AS_PRIMARY = 3,
};

constexpr DWORD CK_NOCOLORKEY = 0x0;
constexpr DWORD CK_INDEX = 0x1;
constexpr DWORD CK_RGB = 0x2;

struct COLORKEY {
    DWORD KeyType;
    DWORD PaletteIndex;
    COLORREF LowColorValue;
    COLORREF HighColorValue;
};

constexpr DWORD DDCOLOR_BRIGHTNESS = 0x1;
constexpr DWORD DDCOLOR_CONTRAST = 0x2;
constexpr DWORD DDCOLOR_HUE = 0x4;
constexpr DWORD DDCOLOR_SATURATION = 0x8;
constexpr DWORD DDCOLOR_SHARPNESS = 0x10;
constexpr DWORD DDCOLOR_GAMMA = 0x20;
constexpr DWORD DDCOLOR_COLORENABLE = 0x40;

struct DDCOLORCONTROL {
    DWORD dwSize;
    DWORD dwFlags;
    LONG lBrightness;
    LONG lContrast;
    LONG lHue;
    LONG lSaturation;
    LONG lSharpness;
    LONG lGamma;
    LONG lColorEnable;
    DWORD dwReserved1;
};

struct IDDrawExclModeVideoCallback : IUnknown {
    static constexpr GUID Iid = MakeGuid("913C24A0-20AB-11D2-9038-00A0C9697298");

    // Before (true) and after (false) the overlay changes place or visibility.
    virtual HRESULT OnUpdateOverlay(BOOL before, DWORD flags, BOOL oldVisible, const RECT* oldSource,
                                    const RECT* oldDestination, BOOL newVisible, const RECT* newSource,
                                    const RECT* newDestination) = 0;
    virtual HRESULT OnUpdateColorKey(const COLORKEY* key, DWORD colour) = 0;
    virtual HRESULT OnUpdateSize(DWORD width, DWORD height, DWORD aspectWidth, DWORD aspectHeight) = 0;
};

struct IDDrawExclModeVideo : IUnknown {
    static constexpr GUID Iid = MakeGuid("FB413D0C-4CCC-4D66-AB5D-6979A8934003");

    // The DirectDraw object and its primary surface; external tells whether the program
    // gave them. The surface may be null (E_FAIL) before the overlay exists.
    virtual HRESULT GetDDrawObject(IDirectDraw** directDraw, BOOL* external) = 0;
    virtual HRESULT GetDDrawSurface(IDirectDrawSurface** surface, BOOL* external) = 0;
    // Registers the callback (kept with a reference; null lets it go).
    virtual HRESULT SetCallbackInterface(IDDrawExclModeVideoCallback* callback, DWORD flags) = 0;
};

struct IMixerPinConfig2 : IUnknown {
    static constexpr GUID Iid = MakeGuid("FDBD5862-601B-4049-B627-B816A76E4AF4");

    virtual HRESULT SetColorKey(COLORKEY* key) = 0;
    virtual HRESULT SetAspectRatioMode(AM_ASPECT_RATIO_MODE mode) = 0;
    virtual HRESULT SetOverlaySurfaceColorControls(DDCOLORCONTROL* controls) = 0;
    virtual HRESULT GetOverlaySurfaceColorControls(DDCOLORCONTROL* controls) = 0;
};
