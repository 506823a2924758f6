/*
 * Builds playback graphs from real filters and runs them to the end of their streams.
 * DecodeGraph::Build connects the file source to the demultiplexer and passes its output pins one
 * by one to AddBranch, which reads the offered type, puts a decoder in between where one is needed
 * and ends the chain in a recorder or the sound renderer. A finished chain is noted in branches,
 * where RunToEnd waits on its recorder and Find looks it up by major type. Build must succeed
 * before RunToEnd means anything.
 */
#include "DecodeTestHelpers.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/installed/DirectSoundRenderer.h"
#include "platform/dshow/installed/FfmpegAudioDecoder.h"
#include "platform/dshow/installed/FfmpegDemultiplexer.h"
#include "platform/dshow/installed/FfmpegVideoDecoder.h"
#include "platform/dshow/installed/GraphLayer.h"
#include "platform/dshow/installed/PcmFormat.h"

#include <algorithm>

namespace decode_test {

// Null stands both for a filter whose pins cannot be listed and for one without a pin of that
// direction. Whether the pin is already connected plays no part.
ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION direction)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.GetAddressOf())))
        return nullptr;
    ComPtr<IPin> pin;
    // ReleaseAndGetAddressOf drops the previous pin before the next is written, so passing over
    // pins leaks no reference.
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION found;
        if (SUCCEEDED(pin->QueryDirection(&found)) && found == direction)
            return pin;
    }
    return nullptr;
}

HRESULT Connect(IFilterGraph* graph, IBaseFilter* from, IBaseFilter* to, const AM_MEDIA_TYPE* type)
{
    ComPtr<IPin> out = PinOf(from, PINDIR_OUTPUT);
    ComPtr<IPin> in = PinOf(to, PINDIR_INPUT);
    if (!out || !in)
        return VFW_E_NOT_FOUND;
    return graph->ConnectDirect(out.Get(), in.Get(), type);
}

// The source is connected before the demultiplexer's pins are listed, since its outputs depend on
// the streams it finds in the file. On failure the graph keeps what was added so far.
HRESULT DecodeGraph::Build(const std::wstring& path, bool soundToRenderer)
{
    HRESULT hr = RegisterGraphLayer();
    if (FAILED(hr))
        return hr;
    hr = graph->AddSourceFilter(path.c_str(), L"Source", source.GetAddressOf());
    if (FAILED(hr))
        return hr;
    demux = MakeComObject<FfmpegDemultiplexer>();
    hr = graph->AddFilter(demux.Get(), L"Splitter");
    if (SUCCEEDED(hr))
        hr = Connect(graph.Get(), source.Get(), demux.Get());
    if (FAILED(hr))
        return hr;
    // The output pins are gathered first, so the enumeration is over before AddBranch adds filters
    // and connects them.
    std::vector<ComPtr<IPin>> outputs;
    ComPtr<IEnumPins> pins;
    hr = demux->EnumPins(pins.GetAddressOf());
    if (FAILED(hr))
        return hr;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT)
            outputs.push_back(pin);
    }
    for (const ComPtr<IPin>& output : outputs) {
        hr = AddBranch(output.Get(), soundToRenderer);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Returns S_OK without adding anything for a stream that is neither video nor audio.
HRESULT DecodeGraph::AddBranch(IPin* pin, bool soundToRenderer)
{
    AM_MEDIA_TYPE* offered = nullptr;
    ComPtr<IEnumMediaTypes> types;
    HRESULT hr = pin->EnumMediaTypes(types.GetAddressOf());
    if (FAILED(hr) || types->Next(1, &offered, nullptr) != S_OK)
        return FAILED(hr) ? hr : VFW_E_NO_TYPES;
    // The enumerator hands over ownership of the type it returns. It is copied and freed at once,
    // so none of the returns below has to care for it.
    const CMediaType type(*offered);
    DeleteMediaType(offered);
    if (type.majortype != MEDIATYPE_Video && type.majortype != MEDIATYPE_Audio)
        return S_OK;
    Branch branch;
    branch.majorType = type.majortype;
    branch.demuxPin = pin;
    // Video gets a decoder in any case. Audio gets one only when PcmLayoutOf finds no PCM layout
    // in the type.
    if (type.majortype == MEDIATYPE_Video)
        branch.decoder = MakeComObject<FfmpegVideoDecoder>();
    else if (!PcmLayoutOf(type))
        branch.decoder = MakeComObject<FfmpegAudioDecoder>();
    // A filter has to be in the graph before ConnectDirect can use its pins, and the decoder's
    // input is connected before its output, which depends on it.
    if (branch.decoder) {
        hr = graph->AddFilter(branch.decoder.Get(), nullptr);
        ComPtr<IPin> in = PinOf(branch.decoder.Get(), PINDIR_INPUT);
        if (SUCCEEDED(hr))
            hr = graph->ConnectDirect(pin, in.Get(), nullptr);
        if (FAILED(hr))
            return hr;
    }
    ComPtr<IBaseFilter> sink;
    if (soundToRenderer && type.majortype == MEDIATYPE_Audio) {
        renderer = MakeComObject<DirectSoundRenderer>();
        sink = renderer;
    } else {
        branch.recorder = MakeComObject<demux_test::SampleRecorder>();
        sink = branch.recorder;
    }
    hr = graph->AddFilter(sink.Get(), nullptr);
    if (FAILED(hr))
        return hr;
    ComPtr<IPin> in = PinOf(sink.Get(), PINDIR_INPUT);
    ComPtr<IPin> out = branch.decoder ? PinOf(branch.decoder.Get(), PINDIR_OUTPUT) : ComPtr<IPin>(pin);
    hr = graph->ConnectDirect(out.Get(), in.Get(), nullptr);
    if (FAILED(hr))
        return hr;
    // Reached only when the whole chain stands, so branches never holds a half-connected one.
    branches.push_back(std::move(branch));
    return S_OK;
}

bool DecodeGraph::RunToEnd(std::chrono::seconds limit)
{
    if (FAILED(graph->Run()))
        return false;
    // The limit applies to each recorder in turn, so the whole wait can exceed it, and the first
    // recorder to time out ends the check. A branch without a recorder counts as ended: sound sent
    // to the renderer is not waited for.
    const bool ended = std::all_of(branches.begin(), branches.end(), [&](const Branch& branch) {
        return !branch.recorder || branch.recorder->WaitFor([](const auto&, bool end) { return end; }, limit);
    });
    graph->Stop();
    return ended;
}

Branch* DecodeGraph::Find(const GUID& majorType)
{
    for (Branch& branch : branches) {
        if (branch.majorType == majorType)
            return &branch;
    }
    return nullptr;
}

} // namespace decode_test
