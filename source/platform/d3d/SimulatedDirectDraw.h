#pragma once
// DirectDraw as the overlay output meets it, simulated in memory: a DirectDraw object
// with one primary surface of the display's size, RGB bit count and destination-overlay
// colour key, whose pixels tests read back, and system-memory surfaces made on request.
// Surfaces hold 16, 24 or 32 bits a pixel, rows padded to 4 bytes. A surface is held by
// one Lock or Blt at a time, whichever thread asks.
#include "platform/com/ComObject.h"
#include "platform/d3d/DirectDraw.h"

#include <vector>

class SimulatedDirectDraw final : public ComObject<IDirectDraw> {
public:
    SimulatedDirectDraw(DWORD width, DWORD height, DWORD bitCount, DWORD colourKey);

    HRESULT CreateSurface(DDSURFACEDESC* description, IDirectDrawSurface** surface, IUnknown* outer) override;

    IDirectDrawSurface* Primary() const { return primary_.Get(); }
    // The primary's destination-overlay colour key from now on.
    void SetPrimaryColourKey(DWORD colourKey);
    // The primary's pixel as stored: 0xRRGGBB for 24 bits, the whole value otherwise.
    DWORD PrimaryPixel(LONG x, LONG y) const;
    // How many surfaces CreateSurface made.
    int SurfacesCreated() const { return surfacesCreated_; }
    // While set, CreateSurface fails with E_OUTOFMEMORY.
    void FailSurfaceCreation(bool fail) { failCreation_ = fail; }

private:
    ComPtr<IDirectDrawSurface> primary_;
    int surfacesCreated_ = 0;
    bool failCreation_ = false;
};
