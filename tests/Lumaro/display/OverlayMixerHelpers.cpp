/*
 * Stands in for the mixer filter and its input pin, so that a test can read back what the program
 * set. The filter creates the pin and the simulated DirectDraw object in its constructor, and both
 * filter and pin work under the filter's lock. Setters on the pin only store their argument. The
 * filter's getters hand out counted references, and a registered callback is called when the test
 * asks for an update.
 */
#include "Lumaro/display/OverlayMixerHelpers.h"

namespace {

constexpr CLSID kOverlayMixerStandIn = MakeGuid("0B7C1E6A-58D4-4F2B-9E3A-71C5D2A8F604");

}

OverlayMixerPinStandIn::OverlayMixerPinStandIn(OverlayMixerStandIn& mixer, CriticalSection& lock)
        : CBaseInputPin(mixer, lock, L"Input0")
{}

HRESULT OverlayMixerPinStandIn::QueryInterface(REFIID riid, void** object)
{
    if (object && riid == IMixerPinConfig2::Iid) {
        // The caller receives a counted reference, which the pin forwards to its base class; a
        // null object falls through to the base.
        AddRef();
        *object = static_cast<IMixerPinConfig2*>(this);
        return S_OK;
    }
    return CBaseInputPin::QueryInterface(riid, object);
}

HRESULT OverlayMixerPinStandIn::SetColorKey(COLORKEY* key)
{
    colourKey = *key;
    return S_OK;
}

HRESULT OverlayMixerPinStandIn::SetAspectRatioMode(AM_ASPECT_RATIO_MODE mode)
{
    aspectMode = mode;
    return S_OK;
}

HRESULT OverlayMixerPinStandIn::SetOverlaySurfaceColorControls(DDCOLORCONTROL* controls)
{
    colourControls = *controls;
    ++colourControlWrites;
    return S_OK;
}

HRESULT OverlayMixerPinStandIn::GetOverlaySurfaceColorControls(DDCOLORCONTROL* controls)
{
    // The caller must fill in dwSize before the call; another size is refused and the structure
    // stays untouched.
    if (controls->dwSize != sizeof(DDCOLORCONTROL))
        return E_INVALIDARG;
    *controls = colourControls;
    return S_OK;
}

OverlayMixerStandIn::OverlayMixerStandIn(DWORD width, DWORD height, DWORD bitCount, DWORD colourKey)
        : WithInterfaces(kOverlayMixerStandIn, lock_),
          pin_(std::make_unique<OverlayMixerPinStandIn>(*this, lock_)),
          directDraw_(MakeComObject<SimulatedDirectDraw>(width, height, bitCount, colourKey))
{}

HRESULT OverlayMixerStandIn::GetDDrawObject(IDirectDraw** directDraw, BOOL* external)
{
    *external = FALSE;
    *directDraw = directDraw_.Get();
    (*directDraw)->AddRef();
    return S_OK;
}

HRESULT OverlayMixerStandIn::GetDDrawSurface(IDirectDrawSurface** surface, BOOL* external)
{
    *external = FALSE;
    *surface = directDraw_->Primary();
    if (!*surface)
        return E_FAIL;
    (*surface)->AddRef();
    return S_OK;
}

HRESULT OverlayMixerStandIn::SetCallbackInterface(IDDrawExclModeVideoCallback* callback, DWORD)
{
    callback_ = callback;
    return S_OK;
}

void OverlayMixerStandIn::UpdateOverlay()
{
    if (!callback_)
        return;
    const RECT place{0, 0, 720, 480};
    callback_->OnUpdateOverlay(TRUE, 0, FALSE, &place, &place, TRUE, &place, &place);
    callback_->OnUpdateOverlay(FALSE, 0, FALSE, &place, &place, TRUE, &place, &place);
}

void OverlayMixerStandIn::ReplaceDirectDraw(DWORD width, DWORD height, DWORD bitCount, DWORD colourKey)
{
    // Pointers handed out earlier keep their reference to the old object; only later getter calls
    // see the new one.
    directDraw_ = MakeComObject<SimulatedDirectDraw>(width, height, bitCount, colourKey);
}
