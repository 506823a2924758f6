#pragma once
// An Overlay Mixer for the overlay output's tests: a filter with IDDrawExclModeVideo
// over a simulated DirectDraw object and its primary surface, and the input pin
// "Input0" with IMixerPinConfig2, keeping what the program set. UpdateOverlay calls the
// registered callback as the mixer does when the overlay moves.
#include "platform/d3d/SimulatedDirectDraw.h"
#include "platform/dshow/core/BaseFilter.h"
#include "platform/dshow/core/InputPin.h"
#include "platform/dshow/core/OverlayMixerInterfaces.h"

#include <memory>

class OverlayMixerStandIn;

class OverlayMixerPinStandIn final : public CBaseInputPin, public IMixerPinConfig2 {
public:
    OverlayMixerPinStandIn(OverlayMixerStandIn& mixer, CriticalSection& lock);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return CBaseInputPin::AddRef(); }
    ULONG Release() override { return CBaseInputPin::Release(); }
    HRESULT CheckMediaType(const CMediaType*) override { return E_FAIL; }

    HRESULT SetColorKey(COLORKEY* key) override;
    HRESULT SetAspectRatioMode(AM_ASPECT_RATIO_MODE mode) override;
    HRESULT SetOverlaySurfaceColorControls(DDCOLORCONTROL* controls) override;
    HRESULT GetOverlaySurfaceColorControls(DDCOLORCONTROL* controls) override;

    COLORKEY colourKey{};
    AM_ASPECT_RATIO_MODE aspectMode = AM_ARMODE_LETTER_BOX;
    // What the pin reports (all controls supported) and what was written last.
    DDCOLORCONTROL colourControls{sizeof(DDCOLORCONTROL), 0x7F, 0, 0, 0, 0, 0, 0, 0, 0};
    int colourControlWrites = 0;
};

class OverlayMixerStandIn final : public WithInterfaces<CBaseFilter, IDDrawExclModeVideo> {
public:
    // A primary surface of the size, bit count and colour key.
    OverlayMixerStandIn(DWORD width, DWORD height, DWORD bitCount, DWORD colourKey);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? pin_.get() : nullptr; }

    HRESULT GetDDrawObject(IDirectDraw** directDraw, BOOL* external) override;
    HRESULT GetDDrawSurface(IDirectDrawSurface** surface, BOOL* external) override;
    HRESULT SetCallbackInterface(IDDrawExclModeVideoCallback* callback, DWORD flags) override;

    // The callback's update: once before the change, once after.
    void UpdateOverlay();
    // Presents with another DirectDraw object from now on (a new display mode).
    void ReplaceDirectDraw(DWORD width, DWORD height, DWORD bitCount, DWORD colourKey);

    SimulatedDirectDraw& DirectDraw() { return *directDraw_.Get(); }
    OverlayMixerPinStandIn& Pin() { return *pin_; }
    IDDrawExclModeVideoCallback* Callback() const { return callback_.Get(); }

private:
    CriticalSection lock_;
    std::unique_ptr<OverlayMixerPinStandIn> pin_;
    ComPtr<SimulatedDirectDraw> directDraw_;
    ComPtr<IDDrawExclModeVideoCallback> callback_;
};
