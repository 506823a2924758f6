// The PCM pins that waited for the end of pin rendering: the first goes through the
// equalizer to the audio renderer, or on the Xcard output through the PCM Swapper to
// the decoder; the decoders of the rest leave the graph when nothing behind them is
// connected.
#include "Lumaro/graph/MediaGraph.h"

#include "Lumaro/graph/GraphPins.h"
#include "Lumaro/graph/filters/Equalizer.h"
#include "Lumaro/graph/xcard/NullFilter.h"
#include "common/ElevatedObjects.h"
#include "common/TraceLog.h"
#include "platform/com/ClassFactory.h"
#include "platform/devices/XcardDecoderInterfaces.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/installed/AcmWrapper.h"

namespace {

// The filter's pins "In" and "Out"; the missing one is logged.
HRESULT FindInAndOut(IBaseFilter* filter, const wchar_t* inputFailure, const wchar_t* outputFailure, ComPtr<IPin>& in,
                     ComPtr<IPin>& out)
{
    in = graph::FindPinByName(filter, L"In");
    out = graph::FindPinByName(filter, L"Out");
    if (in && out)
        return S_OK;
    GetTraceLog().Error(VFW_E_NOT_FOUND, in ? outputFailure : inputFailure);
    return VFW_E_NOT_FOUND;
}

} // namespace

void MediaGraph::ConnectPendingPcmPins(bool useNullFilter)
{
    if (pendingPcmPins_.empty() || OutputKind() == 512)
        return;
    ComPtr<IPin> pin = pendingPcmPins_.front();
    std::vector<graph::FilterEntry> noFilters;
    ComPtr<IPin> end;
    if (SUCCEEDED(InsertPostProcessor(true, pin.Get(), noFilters, end)))
        pin = end;
    if (OutputKind() == 2) {
        if (SUCCEEDED(ConnectPcmToXcardDecoder(pin.Get(), useNullFilter)))
            pendingPcmPins_.erase(pendingPcmPins_.begin());
    } else if (audioRenderer_) {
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

HRESULT MediaGraph::ConnectPcmToXcardDecoder(IPin* pin, bool useNullFilter)
{
    const ComPtr<IPin> audioIn = graph::FindPinByName(xcardDecoder_.Get(), L"Audio In");
    if (!audioIn) {
        GetTraceLog().Error(VFW_E_NOT_FOUND, L"Failed to find audio input pin from Xcard decoder");
        return VFW_E_NOT_FOUND;
    }
    GetTraceLog().Info(L"Insert Xcard PCM swapper");
    ComPtr<IBaseFilter> swapper;
    HRESULT hr = CreateObjectWithHelperModule(CLSID_XcardPcmSwapper, IBaseFilter::Iid,
                                              reinterpret_cast<void**>(swapper.GetAddressOf()));
    GetTraceLog().Error(hr, L"Failed to create Xcard PCM swapper");
    if (SUCCEEDED(hr)) {
        hr = graphBuilder_->AddFilter(swapper.Get(), L"PCM Swapper");
        GetTraceLog().Error(hr, L"Failed to add Xcard PCM swapper to filter graph");
    }
    ComPtr<IPin> swapperIn;
    if (SUCCEEDED(hr)) {
        swapperIn = graph::FindPinByName(swapper.Get(), L"Input");
        hr = swapperIn ? S_OK : VFW_E_NOT_FOUND;
        GetTraceLog().Error(hr, L"Failed to find input pin from Xcard PCM swapper");
    }
    if (SUCCEEDED(hr)) {
        try {
            hr = AddEqualizer(pin, swapperIn.Get(), true);
        } catch (...) {
            hr = E_UNEXPECTED;
        }
        GetTraceLog().Error(hr, L"Failed to connect to Xcard PCM swapper input pin");
        if (FAILED(hr))
            hr = ConnectThroughAcmWrapper(pin, swapperIn.Get());
    }
    ComPtr<IPin> swapperOut;
    if (SUCCEEDED(hr)) {
        swapperOut = graph::FindPinByName(swapper.Get(), L"Output");
        hr = swapperOut ? S_OK : VFW_E_NOT_FOUND;
        GetTraceLog().Error(hr, L"Failed to find output pin from Xcard PCM swapper");
    }
    if (FAILED(hr))
        return hr;
    if (!useNullFilter) {
        hr = graphBuilder_->ConnectDirect(swapperOut.Get(), audioIn.Get(), nullptr);
        GetTraceLog().Error(hr, L"Failed to connect Xcard PCM swapper out to Xcard decoder audio in");
        return hr;
    }
    const ComPtr<NullFilter> null = CreateNullFilter(nullptr, &hr);
    if (!null)
        hr = FAILED(hr) ? hr : E_OUTOFMEMORY;
    GetTraceLog().Error(hr, L"Failed to create Null filter");
    if (FAILED(hr))
        return hr;
    xcardAudioHelper_ = ComPtr<IBaseFilter>(null.Get());
    ComPtr<IPin> nullIn;
    ComPtr<IPin> nullOut;
    hr = FindInAndOut(null.Get(), L"Failed to find input pin from Null filter",
                      L"Failed to find output pin from Null filter", nullIn, nullOut);
    if (FAILED(hr))
        return hr;
    hr = graphBuilder_->AddFilter(null.Get(), L"Null");
    GetTraceLog().Error(hr, L"Failed to add Null filter to filter graph");
    if (SUCCEEDED(hr)) {
        hr = graphBuilder_->ConnectDirect(swapperOut.Get(), nullIn.Get(), nullptr);
        GetTraceLog().Error(hr, L"Failed to connect directly from audio to Null in");
    }
    if (SUCCEEDED(hr)) {
        hr = graphBuilder_->ConnectDirect(nullOut.Get(), audioIn.Get(), nullptr);
        GetTraceLog().Error(hr, L"Failed to connect Xcard NULL out to Xcard decoder audio in");
    }
    return hr;
}

HRESULT MediaGraph::ConnectThroughAcmWrapper(IPin* pin, IPin* swapperInput)
{
    ComPtr<IBaseFilter> wrapper;
    HRESULT hr = CoCreateInstance(AcmWrapper::Clsid, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::Iid,
                                  reinterpret_cast<void**>(wrapper.GetAddressOf()));
    GetTraceLog().Error(hr, L"Failed to create ACM wrapper");
    if (FAILED(hr))
        return hr;
    hr = graphBuilder_->AddFilter(wrapper.Get(), L"ACM Wrapper");
    GetTraceLog().Error(hr, L"Failed to add ACM wrapper to filter graph");
    if (FAILED(hr))
        return hr;
    ComPtr<IPin> in;
    ComPtr<IPin> out;
    hr = FindInAndOut(wrapper.Get(), L"Failed to find input pin from ACM wrapper",
                      L"Failed to find output pin from ACM wrapper", in, out);
    if (FAILED(hr))
        return hr;
    hr = graphBuilder_->ConnectDirect(pin, in.Get(), nullptr);
    GetTraceLog().Error(hr, L"Failed to connect from audio to ACM wrapper in");
    if (FAILED(hr))
        return hr;
    hr = graphBuilder_->ConnectDirect(out.Get(), swapperInput, nullptr);
    GetTraceLog().Error(hr, L"Failed to connect ACM wrapper out to Xcard PCM swapper input pin");
    return hr;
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
