/*
 * Answers questions about DirectShow filters and pins by walking their enumerators. FindInputPin
 * and FindOutputPin share FindPin, and the media type questions share ForEachMediaType, whose
 * callback stops the walk as soon as the answer is known. References that the info calls add are
 * given back here, so callers own only what a returned ComPtr holds.
 */
#include "Lumaro/graph/GraphPins.h"

#include "Lumaro/graph/filters/Deaccelerator.h"
#include "common/TraceLog.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"

#include <cwchar>

namespace graph {

std::wstring FilterName(IBaseFilter* filter)
{
    FILTER_INFO info{};
    if (!filter || FAILED(filter->QueryFilterInfo(&info)))
        return {};
    // QueryFilterInfo adds a reference to the graph; left unreleased, it would keep the graph
    // alive after its owner let go.
    if (info.pGraph)
        info.pGraph->Release();
    return info.achName;
}

std::wstring PinName(IPin* pin)
{
    PIN_INFO info{};
    if (!pin || FAILED(pin->QueryPinInfo(&info)))
        return {};
    // The same rule for pins: QueryPinInfo adds a reference to the owning filter.
    if (info.pFilter)
        info.pFilter->Release();
    return info.achName;
}

ComPtr<IBaseFilter> PinOwner(IPin* pin)
{
    PIN_INFO info{};
    if (!pin || FAILED(pin->QueryPinInfo(&info)))
        return nullptr;
    // The ComPtr holds its own reference, so the one from QueryPinInfo is released separately.
    ComPtr<IBaseFilter> owner(info.pFilter);
    if (info.pFilter)
        info.pFilter->Release();
    return owner;
}

bool IsConnected(IPin* pin)
{
    ComPtr<IPin> peer;
    // An unconnected pin makes ConnectedTo fail, which reads as false here, as does a null pin.
    return pin && SUCCEEDED(pin->ConnectedTo(peer.GetAddressOf())) && peer;
}

namespace {

// Takes the first match in the filter's own pin order. found is written only on success, so a
// caller's earlier pin survives a failure.
HRESULT FindPin(IBaseFilter* filter, PIN_DIRECTION wanted, bool unconnectedOnly, ComPtr<IPin>& found)
{
    ComPtr<IEnumPins> pins;
    HRESULT hr = filter ? filter->EnumPins(pins.GetAddressOf()) : E_POINTER;
    if (FAILED(hr)) {
        GetTraceLog().Error(hr, L"Failed to enum pins");
        return hr;
    }
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        // A pin that cannot tell its direction is passed over and does not end the search.
        if (FAILED(pin->QueryDirection(&direction)) || direction != wanted)
            continue;
        if (unconnectedOnly && IsConnected(pin.Get()))
            continue;
        found = pin;
        return S_OK;
    }
    return E_FAIL;
}

} // namespace

HRESULT FindInputPin(IBaseFilter* filter, bool unconnectedOnly, ComPtr<IPin>& pin)
{
    return FindPin(filter, PINDIR_INPUT, unconnectedOnly, pin);
}

HRESULT FindOutputPin(IBaseFilter* filter, ComPtr<IPin>& pin)
{
    return FindPin(filter, PINDIR_OUTPUT, false, pin);
}

ComPtr<IPin> FindPinByName(IBaseFilter* filter, const wchar_t* name)
{
    ComPtr<IPin> pin;
    // The result of FindPin is dropped: an unknown name simply leaves pin null.
    if (filter)
        filter->FindPin(name, pin.GetAddressOf());
    return pin;
}

// pin must not be null. A walk that visit ends early still answers S_OK.
HRESULT ForEachMediaType(IPin* pin, const std::function<bool(const AM_MEDIA_TYPE&)>& visit)
{
    ComPtr<IEnumMediaTypes> types;
    HRESULT hr = pin->EnumMediaTypes(types.GetAddressOf());
    if (FAILED(hr))
        return hr;
    AM_MEDIA_TYPE* type = nullptr;
    while (types->Next(1, &type, nullptr) == S_OK) {
        const bool more = visit(*type);
        // Freed after each visit, also the last one, so visit must copy whatever it wants to keep.
        DeleteMediaType(type);
        if (!more)
            break;
    }
    return S_OK;
}

bool PinOffersUncompressedVideo(IPin* pin)
{
    bool found = false;
    ForEachMediaType(pin, [&found](const AM_MEDIA_TYPE& type) {
        // Overwritten by each type, but the walk stops at the first true, so the final value tells
        // whether any type matched. A failed enumeration gives false.
        found = IsUncompressedVideoSubtype(type.subtype);
        return !found;
    });
    return found;
}

bool PinOffersAudio(IPin* pin)
{
    bool found = false;
    const HRESULT hr = ForEachMediaType(pin, [&found](const AM_MEDIA_TYPE& type) {
        found = type.majortype == MEDIATYPE_Audio;
        return !found;
    });
    GetTraceLog().Error(hr, L"Failed to enumerate media types of pin");
    return found;
}

bool IsVideoPin(IPin* pin)
{
    bool video = false;
    const HRESULT hr = ForEachMediaType(pin, [&video](const AM_MEDIA_TYPE& type) {
        if (type.majortype == MEDIATYPE_Video) {
            video = true;
            return false;
        }
        // Types that are neither video nor audio keep the walk going: stream then video gives
        // true, audio then video gives false.
        return type.majortype != MEDIATYPE_Audio;
    });
    GetTraceLog().Error(hr, L"Failed to enumerate media types of pin");
    return video;
}

void DisconnectBothEnds(IFilterGraph* graph, IPin* pin)
{
    if (!pin)
        return;
    // Disconnect breaks only the end it is given, so the peer has to be looked up while the
    // connection still stands.
    ComPtr<IPin> peer;
    if (SUCCEEDED(pin->ConnectedTo(peer.GetAddressOf())) && peer)
        graph->Disconnect(peer.Get());
    graph->Disconnect(pin);
}

} // namespace graph
