// The graph of an audio CD track: the player's CD source (made through the hook the
// player installs) and the Wave Parser behind it.
#include "Lumaro/graph/GraphPins.h"
#include "Lumaro/graph/MediaGraph.h"
#include "common/TraceLog.h"
#include "platform/com/ClassFactory.h"
#include "platform/dshow/installed/WaveParser.h"

#include <atomic>

namespace {

std::atomic<MediaGraph::CdSourceFactory> cdSourceFactory{nullptr};

// Logs a failure with its text; the result unchanged.
HRESULT Failed(HRESULT hr, const wchar_t* text)
{
    GetTraceLog().Error(hr, text);
    return hr;
}

} // namespace

void MediaGraph::SetCdSourceFactory(CdSourceFactory factory)
{
    cdSourceFactory = factory;
}

HRESULT MediaGraph::BuildCdAudioGraph(const wchar_t* path, BOOL addWaveParser, IBaseFilter** source, IBaseFilter** last)
{
    if (!graphBuilder_)
        return E_UNEXPECTED;
    ComPtr<IBaseFilter> cdSource;
    const CdSourceFactory factory = cdSourceFactory;
    HRESULT hr = factory != nullptr ? factory(cdSource.GetAddressOf()) : E_OUTOFMEMORY;
    if (SUCCEEDED(hr) && !cdSource)
        hr = E_OUTOFMEMORY;
    if (FAILED(hr))
        return Failed(hr, L"Failed to create CD source filter");
    ComPtr<IFileSourceFilter> file;
    hr = cdSource.As(&file);
    if (SUCCEEDED(hr))
        hr = file->Load(path, nullptr);
    if (FAILED(hr))
        return Failed(hr, L"Failed to load CD file");
    hr = graphBuilder_->AddFilter(cdSource.Get(), L"Source");
    if (FAILED(hr))
        return Failed(hr, L"Failed to add CD source filter");
    ComPtr<IBaseFilter> tail = cdSource;
    if (addWaveParser) {
        const ComPtr<IPin> output = graph::FindPinByName(cdSource.Get(), L"Output");
        if (!output)
            return Failed(E_FAIL, L"Failed to find output pin from file filter");
        ComPtr<IBaseFilter> parser;
        hr = CoCreateInstance(WaveParser::Clsid, nullptr, CLSCTX_INPROC, IBaseFilter::Iid,
                              reinterpret_cast<void**>(parser.GetAddressOf()));
        if (FAILED(hr))
            return Failed(hr, L"Failed to CoCreate WaveParser");
        hr = graphBuilder_->AddFilter(parser.Get(), L"Wave Parser");
        if (FAILED(hr))
            return Failed(hr, L"Failed to add WaveParser");
        const ComPtr<IPin> input = graph::FindPinByName(parser.Get(), L"input pin");
        if (!input)
            return Failed(E_FAIL, L"Failed to find input pin from Wave Parser");
        hr = graphBuilder_->ConnectDirect(output.Get(), input.Get(), nullptr);
        if (FAILED(hr))
            return Failed(hr, L"Failed to connect directly from file out to Wave Parser in");
        tail = parser;
    }
    *source = cdSource.Detach();
    if (last != nullptr)
        *last = tail.Detach();
    return S_OK;
}
