#pragma once
// DirectDraw as the overlay output meets it, simulated in memory: a DirectDraw object
// with one primary surface of the display's size, RGB bit count and destination-overlay
// colour key, whose pixels tests read back, and system-memory surfaces made on request.
// Surfaces hold 16, 24 or 32 bits a pixel, rows padded to 4 bytes. A surface is held by
// one Lock or Blt at a time, whichever thread asks.
//
// The screen is the primary with the overlay over it: a picture at a place, shown
// where the primary holds the colour key (everywhere in its place without a key), as
// a display's overlay hardware shows it. A window has its own pixels on Linux, so the
// window given to SetCooperativeLevel shows the part of the screen under it (its place
// relative to its monitor), painted anew after every Blt onto the primary, every
// Unlock of it and every change of the overlay, from the thread that made the change.
// The overlay's colour controls change its picture as the hardware's would: a change
// shows at once on the picture already there.
#include "platform/com/ComObject.h"
#include "platform/d3d/DirectDraw.h"
#include "platform/gfx/PictureControls.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class SimulatedScreen;

class SimulatedDirectDraw final : public ComObject<IDirectDraw> {
public:
    SimulatedDirectDraw(DWORD width, DWORD height, DWORD bitCount, DWORD colourKey);

    HRESULT CreateSurface(DDSURFACEDESC* description, IDirectDrawSurface** surface, IUnknown* outer) override;
    // DDERR_INVALIDPARAMS for another level than DDSCL_NORMAL.
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;

    IDirectDrawSurface* Primary() const { return primary_.Get(); }
    // The primary's destination-overlay colour key from now on.
    void SetPrimaryColourKey(DWORD colourKey);
    // The primary's pixel as stored: 0xRRGGBB for 24 bits, the whole value otherwise.
    DWORD PrimaryPixel(LONG x, LONG y) const;
    // Shows the overlay at the place (primary pixels; 0xRRGGBB pixels of its size, the
    // top row first), keyed by the primary's colour key or, without a key, over all.
    void ShowOverlay(const RECT& place, std::vector<std::uint32_t> pixels, bool keyed);
    void HideOverlay();
    // The overlay's colour controls from now on, applied to the picture shown too.
    void SetOverlayColourControls(const PictureControls& controls);
    // What the screen shows: the overlay's pixel where it lies over the key (or without
    // a key), else the primary's.
    DWORD ShownPixel(LONG x, LONG y) const;
    // How many surfaces CreateSurface made.
    int SurfacesCreated() const { return surfacesCreated_; }
    // While set, CreateSurface fails with E_OUTOFMEMORY.
    void FailSurfaceCreation(bool fail) { failCreation_ = fail; }

private:
    ComPtr<IDirectDrawSurface> primary_;
    // Shared with the primary, which shows itself after its changes.
    std::shared_ptr<SimulatedScreen> screen_;
    int surfacesCreated_ = 0;
    bool failCreation_ = false;
};
