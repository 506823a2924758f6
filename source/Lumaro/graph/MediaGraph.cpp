// The media graph's life cycle: creation of the filter graph, Open with its ".mp3"
// retry, Close, the failure list and the filter look-ups by moniker and friendly name.
#include "Lumaro/graph/MediaGraph.h"

#include "Lumaro/graph/GraphPins.h"
#include "Lumaro/graph/XcardCloseValues.h"
#include "common/TextEncoders.h"
#include "common/TraceLog.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/TaskMem.h"
#include "platform/dshow/core/DeviceInterfaces.h"
#include "platform/dshow/core/Guids.h"

#include <algorithm>
#include <cwctype>

// Only stores its arguments, so a host may pass itself while it is still being constructed. The
// filter graph comes later, in CreateGraph.
MediaGraph::MediaGraph(GraphHost* host, std::uint32_t eventMessage, bool isSecondGraph)
        : host_(host),
          eventMessage_(eventMessage),
          isSecondGraph_(isSecondGraph)
{}

MediaGraph::~MediaGraph() = default;

// Creates the filter graph if there is none, then queries its control, window, event and seeking
// interfaces afresh. All four are required; if one is missing the result is E_FAIL and the builder
// stays held until Close.
HRESULT MediaGraph::CreateGraph()
{
    HRESULT hr = S_OK;
    if (!graphBuilder_) {
        hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IGraphBuilder::Iid,
                              reinterpret_cast<void**>(graphBuilder_.GetAddressOf()));
        GetTraceLog().Error(hr, L"Failed to create filter graph");
        if (FAILED(hr))
            return hr;
    }
    mediaControl_.Reset();
    videoWindow_.Reset();
    mediaEvent_.Reset();
    mediaSeeking_.Reset();
    graphBuilder_.As(&mediaControl_);
    graphBuilder_.As(&videoWindow_);
    graphBuilder_.As(&mediaEvent_);
    graphBuilder_.As(&mediaSeeking_);
    // No owner window is ever set here, so no notify window is set either.
    if (!mediaEvent_ || !mediaSeeking_ || !mediaControl_ || !videoWindow_)
        return E_FAIL;
    return hr;
}

namespace {

bool HasMp3Extension(const wchar_t* path)
{
    std::wstring extension;
    GetUrlExtension(path, extension);
    // Lower-cased so that the comparison also accepts ".MP3".
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return extension == L".mp3";
}

} // namespace

// Renders the item and, for a failed ".mp3" path that is not a CD track, closes the half-built
// graph and renders once more with Render's third argument set to true.
HRESULT MediaGraph::Open(const wchar_t* path, const wchar_t* mediaClass, std::int64_t startPosition, int* audioOut,
                         int* hasVideoOut, bool isCdTrack, int xcardAviMode)
{
    failures_.clear();
    itemPath_ = path ? path : L"";
    wmReaderPending_ = true;
    HRESULT hr = Render(path, mediaClass, false, startPosition, audioOut, hasVideoOut, isCdTrack, xcardAviMode);
    if (FAILED(hr) && !isCdTrack && path && *path && HasMp3Extension(path)) {
        // Close leaves failures_ alone, so what the first attempt recorded is not lost by closing.
        Close();
        hr = Render(path, mediaClass, true, startPosition, audioOut, hasVideoOut, false, xcardAviMode);
        // A successful retry makes the first attempt's failures meaningless, so GetFailure must
        // not find them.
        if (SUCCEEDED(hr))
            failures_.clear();
    }
    // Cleared whatever the outcome, since loading is over.
    SetLoadingSource(nullptr);
    return hr;
}

void MediaGraph::SetLoadingSource(IBaseFilter* source)
{
    // The swap happens under the lock, so a reader that takes the same lock sees either the old
    // source or the new one.
    std::lock_guard hold(loadingLock_);
    loadingSource_ = source;
}

HRESULT MediaGraph::Reopen()
{
    Close();
    int audio = 0;
    int video = 0;
    // Starts at 0 and drops the audio and video answers. With a null path, Open empties itemPath_
    // and cannot enter the ".mp3" retry.
    return Open(nullptr, L"", 0, &audio, &video);
}

// Tears the graph down in a fixed order: stop, detach events and window messages, release the held
// interfaces and filters, remove the filters from the graph, and release the builder last.
// failures_ and itemPath_ survive, which the retry in Open relies on.
void MediaGraph::Close()
{
    // Stopping comes first, so that no filter is still streaming while its references are dropped.
    if (mediaControl_)
        mediaControl_->Stop();
    // A null window ends event messages, so none arrives for a graph that is going away.
    if (mediaEvent_)
        mediaEvent_->SetNotifyWindow(0, 0, 0);
    if (videoWindow_)
        videoWindow_->put_MessageDrain(0);
    TakeBackRendererQualitySink();
    // For output kind 2 the values are raised before any filter is released and restored on the
    // last line, after the builder has gone; other kinds get an empty set.
    const XcardCloseValues xcardValues = OutputKind() == 2 ? XcardCloseValues::RaiseForTeardown() : XcardCloseValues{};
    mediaControl_.Reset();
    videoWindow_.Reset();
    mediaEvent_.Reset();
    mediaSeeking_.Reset();
    audioStreams_.clear();
    xcardAudioSelect_.Reset();
    audioStreamSelect_.Reset();
    subtitleStreams_.clear();
    subtitleStreamSelect_.Reset();
    subtitleControl_.Reset();
    pictureSourceFilter_.Reset();
    xcardAudioHelper_.Reset();
    xcardDecoder_.Reset();
    transcoderFilter_.Reset();
    // The graph is stopped: the presenter lets the renderer go before it is released.
    if (rendererHook_) {
        rendererHook_->RenderersGone();
        DetachVmr9Renderer();
    }
    rendererCookie_ = 0;
    // Only the graph's own references go: a filter that others still hold lives on
    // until they let it go.
    sourceFilter_.Reset();
    SetLoadingSource(nullptr);
    xcardAviSplitter_.Reset();
    quickTimeSource_ = false;
    vmr9Renderer_.Reset();
    framesAtCheck_ = 0;
    audioRenderer_.Reset();
    overlayMixer_.Reset();
    videoRenderer_.Reset();
    internalVideoRenderer_.Reset();
    equalizerFilter_.Reset();
    audioPin_.Reset();
    audioFormat_ = {};
    videoPin_.Reset();
    qcFilter_.Reset();
    qcPartner_.Reset();
    videoInputPin_.Reset();
    // Comes before the builder is released, while the graph can still be reached.
    RemoveAllFilters();
    // Each entry holds a reference to its filter, so a list left filled would keep the filters
    // alive past the close.
    propertyPageFilters_.clear();
    graphBuilder_.Reset();
    // These flags describe the graph just released; left set, they would carry over into the next
    // Open.
    audioRendererAdded_ = false;
    videoRendererAdded_ = false;
    paused_ = false;
    xcardValues.Restore();
}

// Answers false, with position untouched, when there is no graph to close.
bool MediaGraph::CloseAndGetPosition(std::int64_t* position)
{
    if (!mediaControl_)
        return false;
    // Read before Close, which releases mediaSeeking_. Without seeking support position stays as
    // the caller set it, yet the result is still true.
    if (mediaSeeking_)
        mediaSeeking_->GetCurrentPosition(position);
    Close();
    return true;
}

// Hands out the oldest record; with an empty list *failure is not written, so the caller must
// initialise it.
void MediaGraph::GetFailure(PlaybackFailure* failure) const
{
    if (!failures_.empty())
        *failure = failures_.front();
}

void MediaGraph::RemoveFailureRecord(int type)
{
    // Drops every record of the type, not just the first: removing 3 from types 3, 5, 3 leaves 5,
    // which GetFailure then answers.
    std::erase_if(failures_, [type](const PlaybackFailure& failure) { return failure.type == type; });
}

// Rebuilds the list from the filters now in the graph. Each filter gets an entry; propertyPages is
// null for one that does not offer the interface.
void MediaGraph::CollectFiltersWithPropertyPages()
{
    propertyPageFilters_.clear();
    ComPtr<IEnumFilters> filters;
    if (!graphBuilder_ || FAILED(graphBuilder_->EnumFilters(filters.GetAddressOf())))
        return;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PropertyPageEntry entry;
        entry.filter = filter;
        filter.As(&entry.propertyPages);
        entry.name = graph::FilterName(filter.Get());
        propertyPageFilters_.push_back(std::move(entry));
    }
}

// Reads the identifiers from the moniker's display name and the friendly name from its property
// bag. Both identifiers are GUID_NULL when they cannot be read; *name is left untouched, so
// callers pass an empty string.
void MediaGraph::ReadFilterMoniker(IMoniker* moniker, GUID* clsid, GUID* category, std::wstring* name)
{
    *clsid = GUID_NULL;
    *category = GUID_NULL;
    LPOLESTR displayName = nullptr;
    if (SUCCEEDED(moniker->GetDisplayName(nullptr, nullptr, &displayName)) && displayName) {
        // A view into displayName, not a copy: all parsing must end before CoTaskMemFree below.
        const std::wstring_view text = displayName;
        // "@device:sw:{category}\\{clsid}" names a filter, "@device:dmo:{clsid}{category}" a DMO.
        if (text.starts_with(L"@device:sw:{")) {
            const std::size_t last = text.rfind(L'\\');
            if (last != std::wstring_view::npos)
                GuidFromString(text.substr(last + 1), clsid);
        } else if (text.starts_with(L"@device:dmo:{") && text.size() >= 12 + 76) {
            // The prefix up to the first brace is 12 characters and a braced GUID is 38, so the
            // class identifier fills positions 12 to 49 and the category 50 to 87, which needs at
            // least 88 characters.
            GuidFromString(text.substr(12, 38), clsid);
            GuidFromString(text.substr(12 + 38, 38), category);
        }
        CoTaskMemFree(displayName);
    }
    ComPtr<IPropertyBag> bag;
    if (FAILED(
            moniker->BindToStorage(nullptr, nullptr, IPropertyBag::Iid, reinterpret_cast<void**>(bag.GetAddressOf()))))
        return;
    VARIANT value;
    VariantInit(&value);
    if (SUCCEEDED(bag->Read(L"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR && value.bstrVal)
        *name = value.bstrVal;
    // Frees the BSTR, which has been copied into *name by now.
    VariantClear(&value);
}

// Searches only the audio renderer category. The name must match exactly, including case, and the
// first match decides: if it cannot be bound, no later device is tried.
bool MediaGraph::CreateFilterByFriendlyName(const std::wstring& name, ComPtr<IBaseFilter>& filter)
{
    if (name.empty())
        return false;
    ComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC, ICreateDevEnum::Iid,
                                reinterpret_cast<void**>(devices.GetAddressOf()))))
        return false;
    ComPtr<IEnumMoniker> monikers;
    // An empty category answers S_FALSE with no enumerator, which a FAILED test would let through
    // to the loop below.
    if (devices->CreateClassEnumerator(CLSID_AudioRendererCategory, monikers.GetAddressOf(), 0) != S_OK)
        return false;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        GUID clsid;
        GUID category;
        std::wstring friendly;
        // Only the friendly name is used here; the two identifiers are filled because
        // ReadFilterMoniker writes them unconditionally.
        ReadFilterMoniker(moniker.Get(), &clsid, &category, &friendly);
        if (friendly != name)
            continue;
        return SUCCEEDED(moniker->BindToObject(nullptr, nullptr, IBaseFilter::Iid,
                                               reinterpret_cast<void**>(filter.ReleaseAndGetAddressOf())));
    }
    return false;
}

bool MediaGraph::IsRefused(REFGUID clsid, REFGUID category) const
{
    // The host decides, and any non-zero answer refuses the filter.
    return host_->ShouldSkipFilter(isSecondGraph_, hardwareDecoding_, clsid, category) != 0;
}
