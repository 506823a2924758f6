// The PCM pins that waited for the end of pin rendering: the first goes through the
// equalizer to the audio renderer, the decoders of the rest leave the graph when
// nothing behind them is connected.
#include "Lumaro/graph/MediaGraph.h"

#include "Lumaro/graph/GraphPins.h"
#include "Lumaro/graph/filters/Equalizer.h"
#include "common/TraceLog.h"

void MediaGraph::ConnectPendingPcmPins()
{
    if (pendingPcmPins_.empty() || OutputKind() == 512)
        return;
    ComPtr<IPin> pin = pendingPcmPins_.front();
    std::vector<graph::FilterEntry> noFilters;
    ComPtr<IPin> end;
    if (SUCCEEDED(InsertPostProcessor(true, pin.Get(), noFilters, end)))
        pin = end;
    if (audioRenderer_) {
        ComPtr<IPin> input;
        if (SUCCEEDED(graph::FindInputPin(audioRenderer_.Get(), true, input))
            && SUCCEEDED(AddEqualizer(pin.Get(), input.Get(), false)))
            pendingPcmPins_.erase(pendingPcmPins_.begin());
        for (const ComPtr<IPin>& waiting : pendingPcmPins_) {
            std::vector<ComPtr<IBaseFilter>> owner{graph::PinOwner(waiting.Get())};
            RemoveFiltersWithoutOutputs(owner);
        }
    }
}

void MediaGraph::RemoveFiltersWithoutOutputs(std::vector<ComPtr<IBaseFilter>>& filters)
{
    for (const ComPtr<IBaseFilter>& filter : filters) {
        ComPtr<IEnumPins> pins;
        if (!filter || FAILED(filter->EnumPins(pins.GetAddressOf())))
            continue;
        bool feeding = false;
        ComPtr<IPin> pin;
        while (!feeding && pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
            PIN_DIRECTION direction;
            feeding = SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT
                && graph::IsConnected(pin.Get());
        }
        if (!feeding)
            graphBuilder_->RemoveFilter(filter.Get());
    }
    filters.clear();
}

HRESULT MediaGraph::AddEqualizer(IPin* outPin, IPin* inPin, bool connectDirect)
{
    const auto connect = [&] {
        return connectDirect ? graphBuilder_->ConnectDirect(outPin, inPin, nullptr)
                             : graphBuilder_->Connect(outPin, inPin);
    };
    if (OwnRenderers())
        return connect();
    GetTraceLog().Info(L"Add Equalizer");
    HRESULT hr = E_OUTOFMEMORY;
    ComPtr<IBaseFilter> equalizer = CreateEqualizer(nullptr, &hr);
    if (!equalizer)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    hr = graphBuilder_->AddFilter(equalizer.Get(), L"Equalizer");
    if (FAILED(hr))
        return hr;
    const ComPtr<IPin> in = graph::FindPinByName(equalizer.Get(), L"In");
    const ComPtr<IPin> out = graph::FindPinByName(equalizer.Get(), L"Out");
    hr = in && out ? graphBuilder_->ConnectDirect(outPin, in.Get(), nullptr) : E_UNEXPECTED;
    if (SUCCEEDED(hr))
        hr = graphBuilder_->ConnectDirect(out.Get(), inPin, nullptr);
    if (SUCCEEDED(hr)) {
        equalizerFilter_ = equalizer;
        return S_OK;
    }
    graph::DisconnectBothEnds(graphBuilder_.Get(), out.Get());
    graph::DisconnectBothEnds(graphBuilder_.Get(), in.Get());
    graphBuilder_->RemoveFilter(equalizer.Get());
    return connect();
}
