// The video renderer of the output kind and its window, connections through the QC
// filter, the installed filters that take a pin, and the graph emptied at Close.
#include "Lumaro/graph/MediaGraph.h"

#include "Lumaro/graph/GraphPins.h"
#include "Lumaro/graph/filters/Deaccelerator.h"
#include "Lumaro/graph/filters/InternalVideoRenderer.h"
#include "common/TraceLog.h"
#include "platform/com/ClassFactory.h"
#include "platform/dshow/core/DeviceInterfaces.h"
#include "platform/dshow/core/InstalledFilters.h"
#include "platform/dshow/core/Vmr9Interfaces.h"
#include "platform/dshow/installed/OverlayMixer.h"
#include "platform/dshow/installed/VideoRenderer.h"
#include "platform/dshow/installed/Vmr9Renderer.h"
#include "platform/window/WindowTypes.h"

namespace {

// Whatever the pointer held before is released first, and after a failure it is null.
HRESULT CreateInProcess(REFCLSID clsid, ComPtr<IBaseFilter>& filter)
{
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC, IBaseFilter::Iid,
                            reinterpret_cast<void**>(filter.ReleaseAndGetAddressOf()));
}

} // namespace

// Adds the renderer for the current output kind once; later calls return at the flag. The flag
// goes up only after every step succeeded, so a failure leaves it down. Renderers already held in
// their members are not created a second time.
HRESULT MediaGraph::AddVideoRenderer()
{
    if (videoRendererAdded_)
        return S_OK;
    const int kind = OutputKind();
    // Only the main graph closes the side graph, and only for output kinds outside
    // kOwnRendererKinds.
    if (!isSecondGraph_ && !(kind & graph::kOwnRendererKinds))
        host_->CloseSideGraph();
    HRESULT hr = S_OK;
    if (kind == 0 && !overlayMixer_) {
        // Logs the failed step and passes its code through, so each step below can return in one
        // line.
        const auto fail = [](HRESULT code, const wchar_t* text) {
            GetTraceLog().Error(code, text);
            return code;
        };
        if (FAILED(hr = CreateInProcess(OverlayMixer::Clsid, overlayMixer_)))
            return fail(hr, L"Failed to create Overlay Mixer");
        if (FAILED(hr = CreateInProcess(VideoRenderer::Clsid, videoRenderer_)))
            return fail(hr, L"Failed to create Renderer");
        // Both filters must be in the graph before their pins can be connected through the graph
        // builder.
        if (FAILED(hr = graphBuilder_->AddFilter(overlayMixer_.Get(), L"OverlayMixer")))
            return fail(hr, L"Failed to add Overlay Mixer to filter graph");
        if (FAILED(hr = graphBuilder_->AddFilter(videoRenderer_.Get(), L"Video Renderer")))
            return fail(hr, L"Failed to add Render to filter graph");
        ComPtr<IPin> input;
        if (FAILED(hr = graph::FindInputPin(videoRenderer_.Get(), true, input)))
            return fail(hr, L"Failed to find input pin from renderer");
        const ComPtr<IPin> output = graph::FindPinByName(overlayMixer_.Get(), L"Output");
        if (!output)
            return fail(E_FAIL, L"Failed to find output pin from overlay mixer");
        // A direct connection: no other filter may be put between the mixer and its renderer.
        if (FAILED(hr = graphBuilder_->ConnectDirect(output.Get(), input.Get(), nullptr)))
            return fail(hr, L"Failed to connect to overlay pins");
    } else if (kind == 1 && !vmr9Renderer_) {
        hr = CreateInProcess(Vmr9Renderer::Clsid, vmr9Renderer_);
        GetTraceLog().Error(hr, L"Failed to create VMR9 renderer");
        if (FAILED(hr))
            return hr;
        // The rendering mode and the mixing preferences are set while the filter is still outside
        // the graph and unconnected. The first step that fails skips the rest, and the filter is
        // then not added.
        ComPtr<IVMRFilterConfig9> config;
        ComPtr<IVMRMixerControl9> mixer;
        hr = vmr9Renderer_.As(&config);
        if (SUCCEEDED(hr))
            hr = config->SetRenderingMode(4);
        if (SUCCEEDED(hr))
            hr = vmr9Renderer_.As(&mixer);
        if (SUCCEEDED(hr))
            hr = mixer->SetMixingPrefs(0x11);
        if (FAILED(hr))
            return hr;
        hr = graphBuilder_->AddFilter(vmr9Renderer_.Get(), L"VMR9 Renderer");
        GetTraceLog().Error(hr, L"Failed to add VMR9 renderer to filter graph");
        if (FAILED(hr))
            return hr;
        // The presenter takes the renderer before it connects: the surfaces are asked
        // of it when the input connects.
        if (rendererHook_) {
            hr = rendererHook_->AttachRenderer(vmr9Renderer_.Get(), &rendererCookie_);
            GetTraceLog().Error(hr, L"Failed to attach VMR9 renderer to its presenter");
            if (FAILED(hr)) {
                // Zero marks that no presenter is attached, so no stale cookie is left behind.
                rendererCookie_ = 0;
                return hr;
            }
        }
    } else if ((kind == 256 || kind == 512) && !internalVideoRenderer_) {
        internalVideoRenderer_ = CreateInternalVideoRenderer(nullptr, &hr);
        if (!internalVideoRenderer_)
            return E_OUTOFMEMORY;
        hr = graphBuilder_->AddFilter(internalVideoRenderer_.Get(), L"Video Renderer");
        GetTraceLog().Error(hr, L"Failed to add Render to filter graph");
        if (FAILED(hr))
            return hr;
    }
    // Output kind 2 arrives here without a renderer having been created: for it the flag means
    // only that the item has video, and Render goes on to connect the transcoder to the decoder.
    videoRendererAdded_ = true;
    return S_OK;
}

// Applies to output kinds 0 and 2; for the others, or without a picture, it succeeds without doing
// anything. The calls form a chain in which the first failure skips the rest and is the one logged
// and returned.
HRESULT MediaGraph::GetVideoWindow(bool noVideo)
{
    const int kind = OutputKind();
    if (!videoWindow_ || !videoRendererAdded_ || noVideo || (kind != 0 && kind != 2))
        return S_OK;
    // Without an owner window there is no owner to give, no drain and no client area
    // to fill: only the styles change.
    HRESULT hr = videoWindow_->put_Owner(0);
    if (SUCCEEDED(hr))
        hr = videoWindow_->put_WindowStyle(static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS));
    if (SUCCEEDED(hr))
        hr = videoWindow_->put_WindowStyleEx(static_cast<LONG>(WS_EX_TRANSPARENT));
    if (SUCCEEDED(hr))
        hr = videoWindow_->put_MessageDrain(0);
    GetTraceLog().Error(hr, L"Failed to get video window");
    return hr;
}

// Puts a new QC filter between the two pins. It is all or nothing: on false the filter is out of
// the graph, outPin is free again and qcFilter_ is empty, so ConnectFilters can try the same pin
// directly and a later pin can try QC again.
bool MediaGraph::ConnectThroughQc(IPin* outPin, IPin* target)
{
    HRESULT hr = E_OUTOFMEMORY;
    qcFilter_ = CreateQcFilter(nullptr, &hr);
    if (!qcFilter_ || FAILED(graphBuilder_->AddFilter(qcFilter_.Get(), L"QC"))) {
        qcFilter_.Reset();
        return false;
    }
    const ComPtr<IPin> in = graph::FindPinByName(qcFilter_.Get(), L"In");
    const ComPtr<IPin> out = graph::FindPinByName(qcFilter_.Get(), L"Out");
    // The input side first: a transform filter's output pin refuses to connect while
    // its input is unconnected, and the pass-through offers only the type it takes.
    if (in && out && SUCCEEDED(graphBuilder_->ConnectDirect(outPin, in.Get(), nullptr))
        && SUCCEEDED(graphBuilder_->ConnectDirect(out.Get(), target, nullptr)))
        return true;
    // The input side may have connected before the output side was refused. Both ends are
    // disconnected, as otherwise outPin would still count as connected in the direct attempt that
    // follows.
    graph::DisconnectBothEnds(graphBuilder_.Get(), in.Get());
    graph::DisconnectBothEnds(graphBuilder_.Get(), out.Get());
    graphBuilder_->RemoveFilter(qcFilter_.Get());
    qcFilter_.Reset();
    return false;
}

// Makes the QC filter's "Out" pin the receiver of the quality messages that the renderer's input
// sends. Without a QC filter, or without an overlay mixer or VMR9 renderer, nothing changes.
void MediaGraph::SendRendererQualityToQc()
{
    IBaseFilter* renderer = OutputKind() == 0 ? overlayMixer_.Get() : vmr9Renderer_.Get();
    if (!renderer || !qcFilter_)
        return;
    ComPtr<IPin> input;
    const ComPtr<IPin> out = graph::FindPinByName(qcFilter_.Get(), L"Out");
    ComPtr<IQualityControl> inputControl;
    ComPtr<IQualityControl> sink;
    if (FAILED(graph::FindInputPin(renderer, false, input)) || !out || FAILED(input.As(&inputControl))
        || FAILED(out.As(&sink)))
        return;
    // An earlier receiver is taken back first, because qualitySinkUser_ can remember only one pin.
    // The new one is stored only when SetSink succeeded, so the member names a pin that really
    // holds our sink.
    TakeBackRendererQualitySink();
    if (SUCCEEDED(inputControl->SetSink(sink.Get())))
        qualitySinkUser_ = inputControl;
}

// Pins built on the DirectShow base classes keep the sink without a reference of their own. It
// must therefore be cleared while the QC filter still exists. Calling this with no sink set is
// harmless.
void MediaGraph::TakeBackRendererQualitySink()
{
    if (qualitySinkUser_)
        qualitySinkUser_->SetSink(nullptr);
    qualitySinkUser_.Reset();
}

// Offers outPin to the free input pins of one filter in turn and stops at the first that accepts.
// Pins already in use are passed over. If none is free or none accepts, the result is E_FAIL,
// whatever the last attempt returned.
HRESULT MediaGraph::ConnectFilters(IPin* outPin, bool insertQc, IBaseFilter* filter,
                                   const std::wstring& upstreamFilterName, const std::wstring& upstreamPinName,
                                   bool logFailures)
{
    FILTER_INFO info{};
    HRESULT hr = filter->QueryFilterInfo(&info);
    // QueryFilterInfo hands out a counted reference to the graph. Without this release the graph
    // would never be freed.
    if (info.pGraph)
        info.pGraph->Release();
    GetTraceLog().Error(hr, L"Failed to query filter info");
    if (FAILED(hr))
        return hr;
    const std::wstring filterName = info.achName;
    ComPtr<IEnumPins> pins;
    hr = filter->EnumPins(pins.GetAddressOf());
    GetTraceLog().Error1(hr, L"Failed to enum pins", filterName.c_str());
    if (FAILED(hr))
        return hr;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_INPUT || graph::IsConnected(pin.Get()))
            continue;
        const std::wstring pinName = graph::PinName(pin.Get());
        // The handler sits inside the loop, so an exception costs only this pin and the next one
        // is still tried.
        try {
            // QC goes in at most once per graph, and only for a pin that does not offer
            // uncompressed video. If it cannot be connected, control falls through to the direct
            // connection below.
            if (insertQc && !qcFilter_ && !graph::PinOffersUncompressedVideo(outPin)
                && ConnectThroughQc(outPin, pin.Get()))
                return S_OK;
            hr = graphBuilder_->ConnectDirect(outPin, pin.Get(), nullptr);
            if (logFailures)
                GetTraceLog().Error4(hr, L"Failed to connect filter pin", upstreamFilterName.c_str(),
                                     upstreamPinName.c_str(), filterName.c_str(), pinName.c_str());
            if (SUCCEEDED(hr))
                return S_OK;
        } catch (...) {
            GetTraceLog().Error4(E_UNEXPECTED, L"Failed to connect filter pin, filter crashed",
                                 upstreamFilterName.c_str(), upstreamPinName.c_str(), filterName.c_str(),
                                 pinName.c_str());
            // The crash can leave the pin half connected to the filter; free it for the
            // next candidate.
            graph::DisconnectBothEnds(graphBuilder_.Get(), outPin);
        }
    }
    if (logFailures)
        GetTraceLog().Error3(E_FAIL, L"Failed to connect pin to filter", upstreamFilterName.c_str(),
                             upstreamPinName.c_str(), filterName.c_str());
    return E_FAIL;
}

// Asks the filter mapper for installed filters that accept one of the pin's media types. A pin
// without any types returns a success code with filters left as it was, so a caller must check the
// pointer as well as the result.
HRESULT MediaGraph::EnumFiltersForPin(IPin* pin, ComPtr<IEnumMoniker>& filters, bool exactMatch)
{
    // Major type and subtype lie next to each other, as the mapper expects them. Three media types
    // make six GUIDs, and size() / 2 passes the count of pairs, 3.
    std::vector<GUID> pairs;
    HRESULT hr = graph::ForEachMediaType(pin, [&pairs](const AM_MEDIA_TYPE& type) {
        pairs.push_back(type.majortype);
        pairs.push_back(type.subtype);
        return true;
    });
    GetTraceLog().Error(hr, L"Failed to enumerate media types input pin");
    if (FAILED(hr) || pairs.empty())
        return hr;
    ComPtr<IFilterMapper2> mapper;
    if (FAILED(graphBuilder_.As(&mapper)))
        return E_NOINTERFACE;
    // The fourth argument is a merit floor: filters registered with a lower merit are not listed.
    // The TRUE after it asks for filters that have an input pin.
    return mapper->EnumMatchingFilters(filters.ReleaseAndGetAddressOf(), 0, exactMatch, 0x00200001, TRUE,
                                       static_cast<DWORD>(pairs.size() / 2), pairs.data(), nullptr, nullptr, FALSE,
                                       FALSE, 0, nullptr, nullptr, nullptr);
}

// Stops the graph before taking it apart. The members that point to filters are not cleared here,
// so they keep their filters alive until they are reset.
void MediaGraph::RemoveAllFilters()
{
    if (!graphBuilder_)
        return;
    ComPtr<IMediaControl> control;
    if (SUCCEEDED(graphBuilder_.As(&control)))
        control->Stop();
    // Removing a filter changes the graph and puts a running enumerator out of step with it, so
    // the list is completed first. Its references also keep each filter alive through its own
    // removal.
    std::vector<ComPtr<IBaseFilter>> filters;
    ComPtr<IEnumFilters> list;
    if (SUCCEEDED(graphBuilder_->EnumFilters(list.GetAddressOf()))) {
        ComPtr<IBaseFilter> filter;
        while (list->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK)
            filters.push_back(filter);
    }
    for (const ComPtr<IBaseFilter>& filter : filters)
        graphBuilder_->RemoveFilter(filter.Get());
}
