#pragma once
// The Overlay Mixer of display method 0 ("OverlayMixer"): its pin "Input0" takes the
// decoder's RGB32 frames, its pin "Output" connects to the Video Renderer. The link
// between the two carries a type of its own (kOverlayMixerLink, no format), so it can be
// made before the decoder is connected; each frame then reaches the renderer unchanged,
// the first one and every one after a format change carrying the picture's type.
// Quality reports and seeks from the renderer go on to the decoder; quality reports go
// to the sink set on "Input0" instead when there is one.
//
// There is no DirectDraw overlay: the mixer keeps a simulated DirectDraw object whose
// 32-bit primary surface has the primary display's size, and offers it through
// IDDrawExclModeVideo. Each frame is scaled into the Video Renderer's window rectangle
// (IVideoWindow's position) as the aspect-ratio mode of "Input0" says and becomes the
// simulation's overlay, shown where the primary holds the colour key (IMixerPinConfig2)
// and in the window the program gave the DirectDraw object; when the picture's place or
// visibility changes, the registered callback hears of it before and after. The colour
// controls are kept, answered and applied to the overlay's picture from the moment they
// are set, the picture already shown included.
#include "platform/d3d/SimulatedDirectDraw.h"
#include "platform/dshow/core/BaseFilter.h"
#include "platform/dshow/core/InputPin.h"
#include "platform/dshow/core/OutputPin.h"
#include "platform/dshow/core/OverlayMixerInterfaces.h"
#include "platform/dshow/core/PosPassThru.h"

#include <memory>
#include <optional>

inline constexpr GUID kOverlayMixerLink = MakeGuid("4F1C7A52-93D0-4E6B-8B27-6A0E5D3C9F14");

class OverlayMixer;

class OverlayMixerInput : public WithInterfaces<CBaseInputPin, IMixerPinConfig2> {
public:
    OverlayMixerInput(OverlayMixer& mixer, CriticalSection& lock);

    // IMixerPinConfig2. The key is CK_NOCOLORKEY (the picture drawn over everything) or
    // has CK_RGB: its low colour (a COLORREF) becomes the primary's key. A key of palette
    // index only is refused: the primary has no palette.
    HRESULT SetColorKey(COLORKEY* key) override;
    HRESULT SetAspectRatioMode(AM_ASPECT_RATIO_MODE mode) override;
    HRESULT SetOverlaySurfaceColorControls(DDCOLORCONTROL* controls) override;
    HRESULT GetOverlaySurfaceColorControls(DDCOLORCONTROL* controls) override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    OverlayMixer& mixer_;
};

class OverlayMixerOutput : public CBaseOutputPin {
public:
    OverlayMixerOutput(OverlayMixer& mixer, CriticalSection& lock);

    // IMediaSeeking and IMediaPosition pass to the pin upstream of the input.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Notify(IBaseFilter* self, Quality quality) override;

private:
    OverlayMixer& mixer_;
    CPosPassThru position_;
};

class OverlayMixer : public WithInterfaces<CBaseFilter, IDDrawExclModeVideo> {
public:
    static constexpr CLSID Clsid = MakeGuid("CD8743A1-3736-11D0-9E69-00C04FD7C15B");

    // The primary surface has the primary display's size; 1024 x 768 when no display
    // runs (nothing shows it then).
    OverlayMixer();
    ~OverlayMixer() override;

    HRESULT GetDDrawObject(IDirectDraw** directDraw, BOOL* external) override;
    HRESULT GetDDrawSurface(IDirectDrawSurface** surface, BOOL* external) override;
    HRESULT SetCallbackInterface(IDDrawExclModeVideoCallback* callback, DWORD flags) override;

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override;

    OverlayMixerInput& Input() { return *input_; }
    OverlayMixerOutput& Output() { return *output_; }

    SimulatedDirectDraw& DirectDraw() { return *directDraw_.Get(); }

private:
    friend class OverlayMixerInput;
    HRESULT Deliver(IMediaSample* sample);
    // The frame as the overlay, with the callback told of a new place.
    void ShowAsOverlay(IMediaSample* sample);
    // Where the renderer shows the picture: the destination it was given inside its window,
    // else its whole window; empty without a renderer or a window.
    RECT VideoWindowRect();

    CriticalSection filterLock_;
    CriticalSection receiveLock_;
    // Guards what IMixerPinConfig2 and IDDrawExclModeVideo set. The callback is called
    // without it: the program calls back into the mixer from there.
    CriticalSection overlayLock_;
    ComPtr<SimulatedDirectDraw> directDraw_;
    ComPtr<IDDrawExclModeVideoCallback> callback_;
    std::optional<DWORD> colourKey_;
    AM_ASPECT_RATIO_MODE aspectMode_ = AM_ARMODE_LETTER_BOX;
    DDCOLORCONTROL colourControls_{sizeof(DDCOLORCONTROL), 0x7F, 750, 10000, 0, 10000, 5, 1, 1, 0};
    // Where the last frame went and which part of it; empty while no picture is shown.
    // Streaming thread only.
    RECT shownPlace_{};
    RECT shownSource_{};
    std::unique_ptr<OverlayMixerInput> input_;
    std::unique_ptr<OverlayMixerOutput> output_;
    // Set when the input's type has not yet gone downstream.
    bool typePending_ = true;
};
