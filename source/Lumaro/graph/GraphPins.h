#pragma once
// Small questions the media graph asks of filters and pins: names, pins by direction
// or name, and what a pin's media types offer.
#include "platform/com/ComPtr.h"
#include "platform/dshow/core/FilterInterfaces.h"

#include <functional>
#include <string>

namespace graph {

std::wstring FilterName(IBaseFilter* filter);
std::wstring PinName(IPin* pin);
// The filter that owns the pin.
ComPtr<IBaseFilter> PinOwner(IPin* pin);
bool IsConnected(IPin* pin);
// The first input pin (the first unconnected one with unconnectedOnly); E_FAIL when none.
HRESULT FindInputPin(IBaseFilter* filter, bool unconnectedOnly, ComPtr<IPin>& pin);
// The first output pin, connected or not; E_FAIL when none.
HRESULT FindOutputPin(IBaseFilter* filter, ComPtr<IPin>& pin);
// The pin of that name; null when the filter has none.
ComPtr<IPin> FindPinByName(IBaseFilter* filter, const wchar_t* name);
// Calls visit for each media type of the pin until it answers false; the enumeration's
// failure is the result.
HRESULT ForEachMediaType(IPin* pin, const std::function<bool(const AM_MEDIA_TYPE&)>& visit);
bool PinOffersUncompressedVideo(IPin* pin);
bool PinOffersAudio(IPin* pin);
// The first video or audio type decides; neither gives false.
bool IsVideoPin(IPin* pin);
// Breaks the pin's connection on both ends.
void DisconnectBothEnds(IFilterGraph* graph, IPin* pin);

} // namespace graph
