#pragma once
// The overlay output of display method 0: with an Overlay Mixer attached, the engine's
// interface picture is copied onto the DirectDraw primary surface around the overlay's
// colour key, so the video shows through where the interface is transparent, the
// frame's window is given to the DirectDraw object as the one the screen shows in, and
// the overlay's colour controls follow the live settings. Every operation takes the frame
// lock (a recursive lock, so the frame may call them holding it).
#include "Lumaro/settings/MainSettings.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/core/FilterInterfaces.h"
#include "platform/dshow/core/OverlayMixerInterfaces.h"
#include "platform/kernel/CriticalSection.h"

#include <cstdint>

// What the overlay needs of the frame.
class FrameOverlayHost {
public:
    // The current engine's InvalidateLayers; nothing without an engine.
    virtual void InvalidateLayers() = 0;

protected:
    ~FrameOverlayHost() = default;
};

// The overlay's colour key on the mixer's input pin: palette index 0, colour 0x00010002.
inline constexpr DWORD kOverlayColourKey = 0x00010002;

// The pixel written for an interface pixel p (0xAARRGGBB) over the primary's colour key:
// the colour of p, moved off the key by 0x010101 when it equals it; the key itself where
// p is black and mostly transparent (alpha below 0x7F), so the video shows there.
DWORD OverlayPixel(DWORD pixel, DWORD colourKey);

// The frame embeds it: AddRef and Release count nothing.
class FrameOverlay final : public IDDrawExclModeVideoCallback {
public:
    FrameOverlay(CriticalSection& frameLock, const Settings::MainRecord& settings, FrameOverlayHost& host)
            : lock_(frameLock),
              settings_(settings),
              host_(host)
    {}
    ~FrameOverlay();
    FrameOverlay(const FrameOverlay&) = delete;
    FrameOverlay& operator=(const FrameOverlay&) = delete;

    // Keeps the filter (replacing one kept before). When it offers IDDrawExclModeVideo:
    // its pin "Input0" gets the stretched aspect-ratio mode and the colour key, and this
    // object becomes its callback. The work surface is forgotten; the overlay is not
    // ready until its first update.
    void Attach(IBaseFilter* filter);
    // Unregisters the callback and the window, lets the filter, the pin and the work
    // surface go and has the engine redraw its layers.
    void Detach();
    bool IsAttached() const;
    // Attached and updated once since: the interface goes onto the primary surface.
    bool IsReady() const;
    // Copies the engine's picture (0xAARRGGBB pixels, width a row, the top row first, as
    // FrameRenderer::RenderGdiLayer gives it) onto the primary surface at the frame window's
    // client area, relative to its monitor, which the DirectDraw object then shows in that
    // window with the video. Nothing without a primary surface or for a
    // primary of other than 24 or 32 bits; a work surface that cannot be made or locked
    // leaves this tick without a picture.
    void CopyToPrimary(const std::uint32_t* pixels, LONG width, LONG height, HWND frameWindow);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return 0; }
    ULONG Release() override { return 0; }
    // After an update (before is false): the first one makes the overlay ready and has
    // the engine redraw; each writes the colour controls from the live settings.
    HRESULT OnUpdateOverlay(BOOL before, DWORD flags, BOOL oldVisible, const RECT* oldSource,
                            const RECT* oldDestination, BOOL newVisible, const RECT* newSource,
                            const RECT* newDestination) override;
    HRESULT OnUpdateColorKey(const COLORKEY*, DWORD) override { return S_OK; }
    HRESULT OnUpdateSize(DWORD, DWORD, DWORD, DWORD) override { return S_OK; }

private:
    void ForgetWorkSurface();
    // The work surface for the size and bit count on the DirectDraw object, made anew
    // when any of them changed; null when it cannot be made.
    IDirectDrawSurface* WorkSurface(IDirectDraw* directDraw, LONG width, LONG height, DWORD bitCount);

    CriticalSection& lock_;
    const Settings::MainRecord& settings_;
    FrameOverlayHost& host_;
    ComPtr<IBaseFilter> filter_;
    ComPtr<IMixerPinConfig2> pinConfig_;
    ComPtr<IDirectDrawSurface> workSurface_;
    ComPtr<IDirectDraw> workDirectDraw_;
    LONG workWidth_ = 0;
    LONG workHeight_ = 0;
    DWORD workBitCount_ = 0;
    bool ready_ = false;
};
