/*
 * Shows each incoming RGB32 frame as an overlay on a simulated primary surface and then passes the
 * same sample downstream. A frame enters at the input pin's Receive, which holds receiveLock_
 * while Deliver places and scales the picture and hands the sample to the output pin. Settings
 * made through the interfaces are kept under overlayLock_, and the streaming thread copies them
 * out before it uses them. Flushes, segments and end of stream pass from input to output, while
 * quality reports travel the other way.
 */
#include "platform/dshow/installed/OverlayMixer.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/core/VideoInterfaces.h"
#include "platform/dshow/installed/OverlayPicture.h"
#include "platform/dshow/installed/Rgb32Picture.h"
#include "platform/screen/Monitors.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr DWORD kHeadlessPrimaryWidth = 1024;
constexpr DWORD kHeadlessPrimaryHeight = 768;

// One side of the primary display, or the fallback without a display.
DWORD PrimarySide(int metric, DWORD fallback)
{
    // GetSystemMetrics answers 0 on failure, which selects the fallback.
    const int side = GetSystemMetrics(metric);
    return side > 0 ? static_cast<DWORD>(side) : fallback;
}

bool IsEmptyPlace(const RECT& rect)
{
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

bool SamePlace(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A COLORREF (0x00BBGGRR) as a pixel of the 32-bit primary (0x00RRGGBB).
DWORD PrimaryColourOf(COLORREF colour)
{
    // Swaps the red and blue bytes and clears the top one: 0x00102030 becomes 0x00302010.
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

PictureControls PictureControlsOf(const DDCOLORCONTROL& controls)
{
    return {controls.lBrightness, controls.lContrast,  controls.lHue,
            controls.lSaturation, controls.lSharpness, controls.lGamma};
}

} // namespace

OverlayMixerInput::OverlayMixerInput(OverlayMixer& mixer, CriticalSection& lock)
        : WithInterfaces(mixer, lock, L"Input0"),
          mixer_(mixer)
{}

HRESULT OverlayMixerInput::SetColorKey(COLORKEY* key)
{
    if (!key)
        return E_POINTER;
    std::optional<DWORD> primaryKey;
    // CK_RGB is tested as a flag, so a key that also carries a palette index is accepted for its
    // RGB part. CK_NOCOLORKEY leaves primaryKey empty, which is different from a key of black.
    if (key->KeyType & CK_RGB)
        primaryKey = PrimaryColourOf(key->LowColorValue);
    else if (key->KeyType != CK_NOCOLORKEY)
        return E_INVALIDARG;
    // The copy holds its own reference, so the callback stays alive after the lock is released
    // even if SetCallbackInterface replaces it meanwhile.
    ComPtr<IDDrawExclModeVideoCallback> callback;
    {
        CriticalSectionLock hold(mixer_.overlayLock_);
        mixer_.colourKey_ = primaryKey;
        mixer_.directDraw_->SetPrimaryColourKey(primaryKey.value_or(0));
        callback = mixer_.callback_;
    }
    if (callback)
        callback->OnUpdateColorKey(key, primaryKey.value_or(0));
    return S_OK;
}

HRESULT OverlayMixerInput::SetAspectRatioMode(AM_ASPECT_RATIO_MODE mode)
{
    if (mode > AM_ARMODE_STRETCHED_AS_PRIMARY)
        return E_INVALIDARG;
    CriticalSectionLock hold(mixer_.overlayLock_);
    mixer_.aspectMode_ = mode;
    return S_OK;
}

HRESULT OverlayMixerInput::SetOverlaySurfaceColorControls(DDCOLORCONTROL* controls)
{
    if (!controls)
        return E_POINTER;
    // The size must match exactly, as the whole structure is copied.
    if (controls->dwSize != sizeof(DDCOLORCONTROL))
        return E_INVALIDARG;
    CriticalSectionLock hold(mixer_.overlayLock_);
    mixer_.colourControls_ = *controls;
    // Passed on under the lock, so the stored controls and those of the simulation change
    // together.
    mixer_.directDraw_->SetOverlayColourControls(PictureControlsOf(*controls));
    return S_OK;
}

HRESULT OverlayMixerInput::GetOverlaySurfaceColorControls(DDCOLORCONTROL* controls)
{
    if (!controls)
        return E_POINTER;
    if (controls->dwSize != sizeof(DDCOLORCONTROL))
        return E_INVALIDARG;
    CriticalSectionLock hold(mixer_.overlayLock_);
    *controls = mixer_.colourControls_;
    return S_OK;
}

// The mixer reads pixels directly, so a type is accepted only when Rgb32HeaderOf finds an RGB32
// header in it.
HRESULT OverlayMixerInput::CheckMediaType(const CMediaType* type)
{
    return Rgb32HeaderOf(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT OverlayMixerInput::SetMediaType(const CMediaType* type)
{
    const HRESULT hr = CBaseInputPin::SetMediaType(type);
    // The link to the renderer has no format of its own, so Deliver must attach the new type to
    // the next sample it sends.
    if (SUCCEEDED(hr))
        mixer_.typePending_ = true;
    return hr;
}

HRESULT OverlayMixerInput::Receive(IMediaSample* sample)
{
    // Held for the whole delivery, which keeps frames in order and protects the shown place and
    // the pending type.
    CriticalSectionLock hold(mixer_.receiveLock_);
    const HRESULT hr = CBaseInputPin::Receive(sample);
    // The base class answers S_FALSE while flushing; such a sample must not reach the overlay or
    // the renderer, so the test is for S_OK and not for success.
    if (hr != S_OK)
        return hr;
    return mixer_.Deliver(sample);
}

HRESULT OverlayMixerInput::EndOfStream()
{
    // Waits for a frame still being delivered, so the end of stream cannot overtake it.
    CriticalSectionLock hold(mixer_.receiveLock_);
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return mixer_.Output().IsConnected() ? mixer_.Output().DeliverEndOfStream() : S_OK;
}

HRESULT OverlayMixerInput::BeginFlush()
{
    // Takes no receiveLock_: Receive may hold it while blocked in the renderer, and the flush sent
    // downstream is what frees it. The input starts refusing samples first, so no new ones follow.
    CBaseInputPin::BeginFlush();
    return mixer_.Output().IsConnected() ? mixer_.Output().DeliverBeginFlush() : S_OK;
}

HRESULT OverlayMixerInput::EndFlush()
{
    // The reverse order of BeginFlush: the renderer leaves its flush before the input accepts
    // samples again, so the first new frame is not refused downstream.
    if (mixer_.Output().IsConnected())
        mixer_.Output().DeliverEndFlush();
    return CBaseInputPin::EndFlush();
}

HRESULT OverlayMixerInput::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CBasePin::NewSegment(start, stop, rate);
    return mixer_.Output().IsConnected() ? mixer_.Output().DeliverNewSegment(start, stop, rate) : S_OK;
}

OverlayMixerOutput::OverlayMixerOutput(OverlayMixer& mixer, CriticalSection& lock)
        : CBaseOutputPin(mixer, lock, L"Output"),
          mixer_(mixer),
          position_(*static_cast<IPin*>(this), mixer.Input())
{}

HRESULT OverlayMixerOutput::QueryInterface(REFIID riid, void** object)
{
    // These two interfaces come from the pass-through object, which was given this pin as its
    // owner and the input pin as its way upstream.
    if (object && (riid == IMediaSeeking::Iid || riid == IMediaPosition::Iid))
        return position_.QueryInterface(riid, object);
    return CBaseOutputPin::QueryInterface(riid, object);
}

HRESULT OverlayMixerOutput::CheckMediaType(const CMediaType* type)
{
    return type->majortype == MEDIATYPE_Video && type->subtype == kOverlayMixerLink ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT OverlayMixerOutput::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    // The only type on offer names the link alone; the real picture type follows on the samples.
    CMediaType link;
    link.SetType(MEDIATYPE_Video);
    link.SetSubtype(kOverlayMixerLink);
    link.SetFormatType(FORMAT_None);
    *type = link;
    return S_OK;
}

HRESULT OverlayMixerOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    // Frames pass in the decoder's own buffers: this allocator is never drawn from.
    ALLOCATOR_PROPERTIES wanted = *request;
    // A request of zeros becomes one buffer of one byte with alignment 1, so that the allocator
    // gets usable properties.
    wanted.cBuffers = std::max<LONG>(wanted.cBuffers, 1);
    wanted.cbBuffer = std::max<LONG>(wanted.cbBuffer, 1);
    wanted.cbAlign = std::max<LONG>(wanted.cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(&wanted, &actual);
}

// The sink on the input pin has first say, and any answer from it but E_NOTIMPL is final.
// Otherwise the report goes to the connected upstream pin, provided that it offers
// IQualityControl.
HRESULT OverlayMixerOutput::Notify(IBaseFilter*, Quality quality)
{
    // "Input0" hands the report to the sink set on it; E_NOTIMPL without one.
    if (const HRESULT hr = mixer_.Input().Notify(&mixer_, quality); hr != E_NOTIMPL)
        return hr;
    IPin* upstream = mixer_.Input().GetConnected();
    if (!upstream)
        return VFW_E_NOT_CONNECTED;
    ComPtr<IQualityControl> control;
    HRESULT hr = upstream->QueryInterface(IQualityControl::Iid, reinterpret_cast<void**>(control.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    return control->Notify(&mixer_, quality);
}

OverlayMixer::OverlayMixer()
        : WithInterfaces(Clsid, filterLock_),
          directDraw_(MakeComObject<SimulatedDirectDraw>(PrimarySide(SM_CXSCREEN, kHeadlessPrimaryWidth),
                                                         PrimarySide(SM_CYSCREEN, kHeadlessPrimaryHeight), 32, 0))
{
    // The input pin must exist first, because the output pin's constructor takes mixer.Input() for
    // its pass-through.
    input_ = std::make_unique<OverlayMixerInput>(*this, filterLock_);
    output_ = std::make_unique<OverlayMixerOutput>(*this, filterLock_);
    // Gives the simulation the default controls, so it matches what GetOverlaySurfaceColorControls
    // answers before any are set.
    directDraw_->SetOverlayColourControls(PictureControlsOf(colourControls_));
}

OverlayMixer::~OverlayMixer() = default;

CBasePin* OverlayMixer::GetPin(int index)
{
    if (index == 0)
        return input_.get();
    return index == 1 ? output_.get() : nullptr;
}

// The caller gets its own reference and must release it; external is FALSE because the object
// belongs to the mixer.
HRESULT OverlayMixer::GetDDrawObject(IDirectDraw** directDraw, BOOL* external)
{
    if (!directDraw || !external)
        return E_POINTER;
    *external = FALSE;
    *directDraw = directDraw_.Get();
    (*directDraw)->AddRef();
    return S_OK;
}

HRESULT OverlayMixer::GetDDrawSurface(IDirectDrawSurface** surface, BOOL* external)
{
    if (!surface || !external)
        return E_POINTER;
    *external = FALSE;
    *surface = directDraw_->Primary();
    if (!*surface)
        return E_FAIL;
    (*surface)->AddRef();
    return S_OK;
}

HRESULT OverlayMixer::SetCallbackInterface(IDDrawExclModeVideoCallback* callback, DWORD)
{
    CriticalSectionLock hold(overlayLock_);
    callback_ = callback;
    return S_OK;
}

RECT OverlayMixer::VideoWindowRect()
{
    IPin* downstream = output_->GetConnected();
    PIN_INFO info{};
    if (!downstream || FAILED(downstream->QueryPinInfo(&info)) || !info.pFilter)
        return RECT{};
    // QueryPinInfo returns the filter with a reference added; Attach takes that one over, so it is
    // released on every path out.
    ComPtr<IBaseFilter> renderer;
    renderer.Attach(info.pFilter);
    ComPtr<IVideoWindow> window;
    LONG left = 0, top = 0, width = 0, height = 0;
    if (FAILED(renderer.As(&window)) || FAILED(window->GetWindowPosition(&left, &top, &width, &height)))
        return RECT{};
    // The player shapes the picture by the renderer's destination (the mixer stretches it
    // to its place), so a destination set inside the window is where the overlay goes.
    ComPtr<IBasicVideo> video;
    // The destination is relative to the window: a window at (100, 50) with a destination at (0,
    // 60) of 640 x 360 gives {100, 110, 740, 470}.
    LONG x = 0, y = 0, destinationWidth = 0, destinationHeight = 0;
    if (SUCCEEDED(renderer.As(&video)) && video->IsUsingDefaultDestination() == S_FALSE
        && SUCCEEDED(video->GetDestinationPosition(&x, &y, &destinationWidth, &destinationHeight)))
        return RECT{left + x, top + y, left + x + destinationWidth, top + y + destinationHeight};
    return RECT{left, top, left + width, top + height};
}

void OverlayMixer::ShowAsOverlay(IMediaSample* sample)
{
    const CMediaType& type = input_->CurrentMediaType();
    const BITMAPINFOHEADER* header = Rgb32HeaderOf(type);
    BYTE* data = nullptr;
    if (!header || FAILED(sample->GetPointer(&data)) || !data)
        return;
    const LONG width = header->biWidth;
    // The height is negative for a top-down picture; only its size matters for placement.
    const LONG height = std::labs(static_cast<long>(header->biHeight));
    LONG aspectX = width;
    LONG aspectY = height;
    // The type's picture aspect is used when both its parts are set; otherwise the pixel counts
    // serve, as for square pixels.
    if (const VIDEOINFOHEADER2* info = VideoInfo2Of(type);
        info && info->dwPictAspectRatioX && info->dwPictAspectRatioY) {
        aspectX = static_cast<LONG>(info->dwPictAspectRatioX);
        aspectY = static_cast<LONG>(info->dwPictAspectRatioY);
    }
    std::optional<DWORD> colourKey;
    AM_ASPECT_RATIO_MODE mode = AM_ARMODE_LETTER_BOX;
    ComPtr<IDDrawExclModeVideoCallback> callback;
    {
        CriticalSectionLock hold(overlayLock_);
        colourKey = colourKey_;
        mode = aspectMode_;
        callback = callback_;
    }
    // Asked for on each frame, because the window can move or be resized between frames, and
    // outside overlayLock_, because it calls into the renderer.
    const RECT window = VideoWindowRect();
    OverlayPlacement placement = PlaceOverlay(window, width, height, aspectX, aspectY, mode);
    // PlaceOverlay returns an empty window with the full source; clearing both makes a hidden
    // picture compare equal from frame to frame, so the callback is not called again for each one.
    if (IsEmptyPlace(window))
        placement = OverlayPlacement{};
    const RECT oldPlace = shownPlace_;
    const RECT oldSource = shownSource_;
    // A change of source counts as well: cropping can select another part of the picture for the
    // same destination.
    const bool moved = !SamePlace(oldPlace, placement.destination) || !SamePlace(oldSource, placement.source);
    const BOOL wasVisible = IsEmptyPlace(oldPlace) ? FALSE : TRUE;
    const BOOL visible = IsEmptyPlace(placement.destination) ? FALSE : TRUE;
    if (moved && callback)
        callback->OnUpdateOverlay(TRUE, 0, wasVisible, &oldSource, &oldPlace, visible, &placement.source,
                                  &placement.destination);
    // The overlay shows the frame over the primary, as the display's overlay does.
    DDSURFACEDESC screen{};
    screen.dwSize = sizeof screen;
    IDirectDrawSurface* primary = directDraw_->Primary();
    OverlayFrame frame;
    // A negative length is raised to 0 before the cast, which would otherwise make it a huge size.
    const size_t length = static_cast<size_t>(std::max<LONG>(sample->GetActualDataLength(), 0));
    // A hidden picture removes the overlay. When ScaleOverlayPicture refuses the sample, neither
    // branch runs and the overlay stays as it was.
    if (!visible || !primary || FAILED(primary->GetSurfaceDesc(&screen)))
        directDraw_->HideOverlay();
    else if (ScaleOverlayPicture(*header, data, length, placement, static_cast<LONG>(screen.dwWidth),
                                 static_cast<LONG>(screen.dwHeight), &frame))
        directDraw_->ShowOverlay(frame.place, std::move(frame.pixels), colourKey.has_value());
    shownPlace_ = placement.destination;
    shownSource_ = placement.source;
    if (moved && callback)
        callback->OnUpdateOverlay(FALSE, 0, wasVisible, &oldSource, &oldPlace, visible, &placement.source,
                                  &placement.destination);
}

HRESULT OverlayMixer::Deliver(IMediaSample* sample)
{
    // Comes before the connection test, so that losing the renderer, and with it the window, also
    // hides the overlay.
    ShowAsOverlay(sample);
    if (!output_->IsConnected())
        return S_OK;
    // The flag stays set while the output is unconnected, so a renderer connected later still gets
    // the type with its first frame.
    if (typePending_) {
        CMediaType type = input_->CurrentMediaType();
        HRESULT hr = sample->SetMediaType(&type);
        if (FAILED(hr))
            return hr;
        typePending_ = false;
    }
    const HRESULT hr = output_->Deliver(sample);
    // The sample goes back to the decoder's allocator as it came.
    sample->SetMediaType(nullptr);
    return hr;
}
