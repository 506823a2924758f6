/*
 * Runs a private filter graph in which black frames pass through a subtitle filter to a renderer
 * that is given the caller's bitmap. Build assembles the graph and leaves it paused, PushFrame
 * sends single frames through it, and GetTime supplies the playback time to the subtitle filter.
 * Stop takes the graph apart and blanks the bitmap. These calls share lock_, and engine and bitmap
 * are plain pointers that must stay valid until Stop.
 */
#include "Lumaro/graph/filters/SubtitleOverlay.h"

#include "Lumaro/graph/GraphPins.h"
#include "platform/com/Bstr.h"
#include "platform/com/ClassFactory.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/installed/SubtitleFilter.h"

#include <algorithm>
#include <new>

SubtitleOverlay::~SubtitleOverlay()
{
    // Stop still writes to the bitmap if it hasn't run before, so the bitmap must outlive this
    // object unless an earlier Stop gave it up.
    Stop();
}

HRESULT SubtitleOverlay::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IUnknown::Iid || riid == ISubtitleTimeSource::Iid) {
        *object = static_cast<ISubtitleTimeSource*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT SubtitleOverlay::GetTime(LONGLONG* time)
{
    if (!time)
        return E_POINTER;
    CriticalSectionLock lock(lock_);
    if (!engine_) {
        *time = 0;
        return S_OK;
    }
    const REFERENCE_TIME position = engine_->GetPosition();
    // A position of 0 is replaced by the last known one: after 50000000, a reading of 0 still
    // returns 50000000.
    if (position != 0)
        lastPosition_ = position;
    *time = lastPosition_;
    return S_OK;
}

void SubtitleOverlay::Build(PlaybackPosition* engine, std::uint32_t* bitmap, const std::wstring& subtitlePath,
                            LONG width, LONG height, REFERENCE_TIME stop, bool useTextSource)
{
    CriticalSectionLock lock(lock_);
    engine_ = engine;
    bitmap_ = bitmap;
    lastPosition_ = 0;
    TearDownGraph();
    width_ = width;
    height_ = height;
    // A failed step leaves the rest unbuilt; the caller finds no languages then.
    BuildGraph(stop, useTextSource);
    // Whatever failed on the way, a filter that exists learns the file and the time.
    ComPtr<ISubtitleSource> source;
    if (subtitle_ && renderer_
        && SUCCEEDED(
            subtitle_->QueryInterface(ISubtitleSource::Iid, reinterpret_cast<void**>(source.GetAddressOf())))) {
        if (!useTextSource) {
            Bstr path(subtitlePath);
            source->LoadSubtitleFile(path.Get());
        }
        source->SetTimeSource(this);
    }
}

// Stops at the first failure and keeps what was made so far, since Build still uses it and
// TearDownGraph copes with null pointers.
HRESULT SubtitleOverlay::BuildGraph(REFERENCE_TIME stop, bool useTextSource)
{
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::Iid,
                                  reinterpret_cast<void**>(graph_.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    try {
        blackSource_ = MakeComObject<BlackSource>(width_, height_, stop);
        if (useTextSource)
            textSource_ = MakeComObject<TextSource>();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (!blackSource_ || (useTextSource && !textSource_))
        return E_OUTOFMEMORY;
    hr = CoCreateInstance(SubtitleFilter::Clsid, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::Iid,
                          reinterpret_cast<void**>(subtitle_.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    renderer_ = MakeComObject<SubtitleRenderer>(bitmap_, width_, height_);
    if (!renderer_)
        return E_OUTOFMEMORY;

    hr = graph_->AddFilter(blackSource_.Get(), L"Black Source");
    if (SUCCEEDED(hr) && textSource_)
        hr = graph_->AddFilter(textSource_.Get(), L"Text Source");
    if (SUCCEEDED(hr))
        hr = graph_->AddFilter(subtitle_.Get(), L"Subtitle");
    if (SUCCEEDED(hr))
        hr = graph_->AddFilter(renderer_.Get(), L"Subtitle Renderer");
    if (FAILED(hr))
        return hr;

    const ComPtr<IPin> blackOut = graph::FindPinByName(blackSource_.Get(), L"1");
    const ComPtr<IPin> subtitleIn = graph::FindPinByName(subtitle_.Get(), L"In");
    const ComPtr<IPin> subtitleOut = graph::FindPinByName(subtitle_.Get(), L"Out");
    const ComPtr<IPin> rendererIn = graph::FindPinByName(renderer_.Get(), L"In");
    if (!blackOut || !subtitleIn || !subtitleOut || !rendererIn)
        return E_FAIL;
    // ConnectDirect inserts no other filters, and both pins must already belong to filters in this
    // graph. Going downstream gives the subtitle filter its input before its output is connected.
    hr = graph_->ConnectDirect(blackOut.Get(), subtitleIn.Get(), nullptr);
    if (SUCCEEDED(hr))
        hr = graph_->ConnectDirect(subtitleOut.Get(), rendererIn.Get(), nullptr);
    if (FAILED(hr))
        return hr;
    if (FAILED(graph_->QueryInterface(IMediaControl::Iid, reinterpret_cast<void**>(control_.GetAddressOf()))))
        return E_FAIL;
    hr = control_->Run();
    if (SUCCEEDED(hr))
        hr = control_->Pause();
    return hr;
}

void SubtitleOverlay::TearDownGraph()
{
    // The graph is stopped before filters leave it, and the pointers are tested because a failed
    // build may have set only some of them.
    if (control_)
        control_->Stop();
    if (graph_) {
        for (IBaseFilter* filter : {static_cast<IBaseFilter*>(blackSource_.Get()), subtitle_.Get(),
                                    static_cast<IBaseFilter*>(renderer_.Get())}) {
            if (filter)
                graph_->RemoveFilter(filter);
        }
    }
    control_ = nullptr;
    graph_ = nullptr;
    blackSource_ = nullptr;
    textSource_ = nullptr;
    subtitle_ = nullptr;
    renderer_ = nullptr;
}

int SubtitleOverlay::PushFrame()
{
    CriticalSectionLock lock(lock_);
    if (!blackSource_)
        return 0;
    BlackSourcePin& pin = blackSource_->Pin();
    ComPtr<IMediaSample> sample;
    // Takes, fills and delivers one sample on the calling thread; the returned 1 says that a
    // source exists, not that the frame arrived.
    if (SUCCEEDED(pin.GetDeliveryBuffer(sample.GetAddressOf(), nullptr, nullptr, 0))
        && SUCCEEDED(pin.FillBuffer(sample.Get())))
        pin.Deliver(sample.Get());
    return 1;
}

void SubtitleOverlay::Stop()
{
    CriticalSectionLock lock(lock_);
    // bitmap_ is tested too because it is set even when creating the graph failed; after a full
    // Stop both are null and a repeated call does nothing.
    if (!graph_ && !bitmap_)
        return;
    if (control_)
        control_->Stop();
    ComPtr<ISubtitleSource> source;
    if (subtitle_
        && SUCCEEDED(subtitle_->QueryInterface(ISubtitleSource::Iid, reinterpret_cast<void**>(source.GetAddressOf()))))
        source->SetTimeSource(nullptr);
    TearDownGraph();
    engine_ = nullptr;
    // Done after the graph is taken down, so that the cleared pixels stay; 640 by 360 clears
    // 230400 of them.
    if (bitmap_)
        std::fill_n(bitmap_, static_cast<std::size_t>(width_) * height_, BlackSource::kEmptyPixel);
    bitmap_ = nullptr;
}

ComPtr<IBaseFilter> SubtitleOverlay::SubtitleFilter()
{
    CriticalSectionLock lock(lock_);
    // The returned pointer holds its own reference, so it may be kept past Stop; it is null while
    // no subtitle filter exists.
    return subtitle_;
}
