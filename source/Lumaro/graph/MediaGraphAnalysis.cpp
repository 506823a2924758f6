// Pin analysis, filter trials, the installed-filter fallback and post-processing.
#include "Lumaro/graph/MediaGraph.h"

#include "Lumaro/graph/GraphPins.h"
#include "Lumaro/graph/filters/Deaccelerator.h"
#include "Lumaro/graph/filters/InternalAudioRenderer.h"
#include "common/SystemQueries.h"
#include "common/TraceLog.h"
#include "common/playback/FilterPrefs.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ComIdentity.h"
#include "platform/dshow/core/DeviceInterfaces.h"
#include "platform/dshow/core/Formats.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/installed/DirectSoundRenderer.h"
#include "platform/registry/ShellRegistry.h"

#include <algorithm>

using graph::FilterEntry;
using graph::PinAnalysis;

namespace {

constexpr GUID kMediaTypeLmrt = MakeGuid("74726C6D-0000-0010-8000-00AA00389B71");
constexpr GUID kMediaTypeUrlStream = MakeGuid("736C7275-0000-0010-8000-00AA00389B71");
constexpr GUID kSubtypeFlv1 = SubtypeFromCode(MakeFourcc("FLV1"));

// A type of one of these kinds adds neither a major type nor a candidate in AnalyzePin, so a pin
// that offers nothing else keeps render false.
bool IsPassedOver(REFGUID major)
{
    return major == MEDIATYPE_AUXLine21Data || major == MEDIATYPE_File || major == kMediaTypeLmrt
        || major == MEDIATYPE_ScriptCommand || major == MEDIATYPE_Timecode || major == kMediaTypeUrlStream;
}

// Flash video: the ffdshow decoder, where one is installed, decodes it once its user
// value "flv1" is 1.
void EnableFfdshowFlashVideo()
{
    const DWORD enabled = 1;
    // The forced flag writes the current user's value even where one is already set. The result is
    // ignored, so a failed write changes nothing in the pin's analysis.
    SHRegSetUSValueW(L"SOFTWARE\\GNU\\ffdshow", L"flv1", REG_DWORD, &enabled, sizeof(enabled), SHREGSET_FORCE_HKCU);
}

// Class and category must both match, so the same class under another DMO category counts as a
// different filter. The list holds the filters of the path being built, which keeps a filter from
// being tried again behind itself.
bool InUse(const std::vector<FilterEntry>& usedFilters, REFGUID clsid, REFGUID category)
{
    return std::any_of(usedFilters.begin(), usedFilters.end(),
                       [&](const FilterEntry& entry) { return entry.clsid == clsid && entry.dmoCategory == category; });
}

} // namespace

// Walks the pin's media types once, collecting the preferred filters as candidates and adding the
// renderers on the way, then decides from the distinct major types whether the pin is rendered at
// all. Several steps depend on the item's first audio or video type, so the order in which pins
// are analyzed matters. The result is that of the enumeration alone; the verdict is in analysis.
HRESULT MediaGraph::AnalyzePin(IPin* pin, const std::vector<FilterEntry>& usedFilters, PinAnalysis* analysis)
{
    const int kind = OutputKind();
    std::vector<GUID> majors;
    bool mp3Seen = false;
    const HRESULT hr = graph::ForEachMediaType(pin, [&](const AM_MEDIA_TYPE& type) {
        if (type.majortype == MEDIATYPE_Audio) {
            analysis->pcm = analysis->pcm || type.subtype == MEDIASUBTYPE_PCM;
            mp3Seen = mp3Seen || type.subtype == MEDIASUBTYPE_MP3;
            if ((kind == 256 || kind == 512) && !audioPin_ && type.formattype == FORMAT_WaveFormatEx
                && type.cbFormat >= sizeof(WAVEFORMATEX) && type.pbFormat) {
                audioPin_ = pin;
                const auto* format = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
                // The format counts bytes and the record bits: 176400 bytes a second become
                // 1411200.
                audioFormat_.bitRate = static_cast<int>(format->nAvgBytesPerSec * 8);
                audioFormat_.sampleRate = static_cast<int>(format->nSamplesPerSec);
                // Compressed formats may give 0 bits per sample; the record then says 16.
                audioFormat_.bitsPerSample = format->wBitsPerSample != 0 ? format->wBitsPerSample : 16;
                audioFormat_.channels = format->nChannels;
            }
            // On kind 512 one audio stream is enough. Once audioPin_ is held, an audio type marks
            // its pin as skipped, on later pins too, and returns before a renderer or candidate is
            // added.
            if (kind == 512 && audioPin_) {
                analysis->skip = true;
                return true;
            }
            AddAudioRenderer();
        } else if (type.majortype == MEDIATYPE_Video) {
            // This must come before the transcoder check below: once MPEG-2 video has been met on
            // the Xcard, decoded video adds no transcoder.
            if (kind == 2 && type.subtype == MEDIASUBTYPE_MPEG2_VIDEO)
                hardwareDecoding_ = true;
            // Only the item's first video type gets here. Off the Xcard its pin is the one that
            // gets the "QC" filter, unless the source is QuickTime or the kind has a bit of the
            // mask: kind 1 & 0xF00 is 0 and inserts it, kind 256 (0x100) does not.
            if (frameRatePending_) {
                frameRatePending_ = false;
                if (kind == 2)
                    ReadXcardFrameRate(type);
                else if (!(kind & graph::kOwnRendererKinds) && !quickTimeSource_)
                    analysis->insertQc = true;
            }
            if (IsUncompressedVideoSubtype(type.subtype)) {
                analysis->uncompressedVideo = true;
                // The flag falls at the first uncompressed type whatever the outcome, so the
                // choice for or against a transcoder is made once.
                if (transcoderPending_) {
                    transcoderPending_ = false;
                    if (kind == 2 && !hardwareDecoding_)
                        AddTranscoder();
                }
            }
            if ((kind == 256 || kind == 512) && !videoPin_
                && (type.formattype == FORMAT_VideoInfo2 || type.formattype == FORMAT_MPEG2Video
                    || type.formattype == FORMAT_VideoInfo || type.formattype == FORMAT_MPEGVideo))
                videoPin_ = pin;
            AddVideoRenderer();
        } else if (IsPassedOver(type.majortype)) {
            return true;
        }
        // Major types are kept once each, in order of first appearance; the MP3 placement and the
        // final loop both rely on that order.
        if (std::find(majors.begin(), majors.end(), type.majortype) == majors.end())
            majors.push_back(type.majortype);
        if (type.majortype == MEDIATYPE_Video && type.subtype == kSubtypeFlv1)
            EnableFfdshowFlashVideo();
        MediaTypeEntry entry;
        if (!host_->GetFilterPrefs()->FindMediaType(type.majortype, type.subtype, &entry))
            return true;
        // Each type found in the preferences overwrites the last, so the failure names the last
        // known type, even one without a preferred filter.
        analysis->failure.name = entry.name;
        analysis->failure.url = entry.url;
        analysis->failure.type = type.majortype == MEDIATYPE_Video ? 3 : type.majortype == MEDIATYPE_Audio ? 2 : 8;
        if (entry.filter.name.empty())
            return true;
        // Once the pin has offered MP3, a candidate goes in at its major type's index instead of
        // the end. On a pure audio pin that index is 0: MP3 with filter A, then PCM with filter B,
        // gives B, A. The minimum is needed because a major type may have brought no candidate,
        // which would put the index past the end.
        if (mp3Seen) {
            const auto place = std::find(majors.begin(), majors.end(), type.majortype) - majors.begin();
            const auto at = std::min<std::ptrdiff_t>(place, static_cast<std::ptrdiff_t>(analysis->candidates.size()));
            analysis->candidates.insert(analysis->candidates.begin() + at, entry.filter);
        } else {
            analysis->candidates.push_back(entry.filter);
        }
        return true;
    });
    GetTraceLog().Error(hr, L"Failed to enumerate media types of output pin");
    for (const GUID& major : majors) {
        // In a remote session video is not rendered except by the Xcard, and failure type 7
        // replaces the one noted above. An earlier major type that was accepted has already ended
        // the loop.
        if (major == MEDIATYPE_Video && kind != 2 && IsRemoteSession()) {
            analysis->render = false;
            analysis->failure.type = 7;
            break;
        }
        // Sound and picture need a filter in the graph that may take them, except Xcard video;
        // other major types are rendered regardless. The call comes first because it also fills
        // the accepting list.
        const bool accepted = CollectAcceptingFilters(major, usedFilters, &analysis->accepting);
        if ((major != MEDIATYPE_Audio && major != MEDIATYPE_Video) || accepted
            || (kind == 2 && major == MEDIATYPE_Video)) {
            analysis->render = true;
            break;
        }
    }
    return hr;
}

// Runs for every audio type AnalyzePin meets but acts once. On the Xcard it only sets the flag, as
// the decoder plays the sound.
HRESULT MediaGraph::AddAudioRenderer()
{
    if (audioRendererAdded_)
        return S_OK;
    HRESULT hr = S_OK;
    const int kind = OutputKind();
    if (kind != 2 && !audioRenderer_) {
        if (kind == 256 || kind == 512) {
            audioRenderer_ = CreateInternalAudioRenderer(nullptr, &hr);
            if (!audioRenderer_)
                hr = E_OUTOFMEMORY;
        } else {
            FilterEntry preferred;
            if (host_->GetFilterPrefs()->GetAudioRenderer(&preferred) && !preferred.name.empty()
                && !CreateFilterByFriendlyName(preferred.name, audioRenderer_))
                GetTraceLog().Error(E_FAIL, L"Failed to create audio renderer, use default renderer");
            // Reached with no renderer when none is preferred or the preferred one could not be
            // created; DirectSound then takes its place.
            if (!audioRenderer_) {
                hr = CoCreateInstance(DirectSoundRenderer::Clsid, nullptr, CLSCTX_INPROC, IBaseFilter::Iid,
                                      reinterpret_cast<void**>(audioRenderer_.GetAddressOf()));
                GetTraceLog().Error(hr, L"Failed to create audio renderer");
            }
        }
        if (audioRenderer_) {
            hr = graphBuilder_->AddFilter(audioRenderer_.Get(), L"Audio Renderer");
            GetTraceLog().Error(hr, L"Failed to add audio renderer to filter graph");
        }
    }
    // Set after a failure as well, so later calls return S_OK without another attempt.
    audioRendererAdded_ = true;
    return hr;
}

// One trial of a filter behind the pin: add it, connect it, then render its own outputs. The trial
// succeeds only if all three do; otherwise the connection is undone and the filter removed, so
// that the caller can try the next one on the same pin.
HRESULT MediaGraph::TryAddFilter(IPin* pin, bool insertQc, IBaseFilter* filter, REFGUID clsid, REFGUID category,
                                 const std::wstring& sourceName, const std::wstring& pinName,
                                 const std::wstring& filterName, bool logFailures,
                                 std::vector<FilterEntry>& usedFilters, bool noPostProcessing)
{
    GetTraceLog().Info2(L"Try to add filter: ", filterName.c_str());
    HRESULT hr = graphBuilder_->AddFilter(filter, filterName.c_str());
    if (FAILED(hr))
        return hr;
    // A filter without a class cannot be recognized again, so it is not listed. The same flag
    // guards the pop below, which keeps push and pop paired.
    const bool listed = clsid != GUID_NULL;
    if (listed)
        usedFilters.push_back(FilterEntry{filterName, category, clsid, ComPtr<IUnknown>(filter)});
    hr = ConnectFilters(pin, insertQc, filter, sourceName, pinName, logFailures);
    const bool connected = SUCCEEDED(hr);
    if (connected) {
        GetTraceLog().Info2(L"Add filter: ", filterName.c_str());
        bool decodedUpstream = false;
        AM_MEDIA_TYPE type{};
        if (SUCCEEDED(pin->ConnectionMediaType(&type))) {
            decodedUpstream = type.majortype == MEDIATYPE_Video && IsUncompressedVideoSubtype(type.subtype);
            // ConnectionMediaType hands over a format block that the caller has to free.
            FreeMediaType(type);
        }
        hr = RenderFilterPins(filter, false, usedFilters, noPostProcessing, decodedUpstream, false);
        // S_FALSE is still a success: the filter stays although some of its pins lead nowhere.
        if (hr == S_FALSE)
            GetTraceLog().Info2(L"Not all pins can be rendered for filter ", filterName.c_str());
        if (FAILED(hr)) {
            ComPtr<IPin> peer;
            // With "QC" in between, the pin's peer is "QC" and not the new filter, so both of its
            // connections must be cut before it is removed. Cutting the pin alone would leave "QC"
            // joined to the filter.
            if (qcFilter_ && SUCCEEDED(pin->ConnectedTo(peer.GetAddressOf())) && peer
                && IsSameObject(graph::PinOwner(peer.Get()).Get(), qcFilter_.Get())) {
                graph::DisconnectBothEnds(graphBuilder_.Get(), graph::FindPinByName(qcFilter_.Get(), L"Out").Get());
                graph::DisconnectBothEnds(graphBuilder_.Get(), pin);
                graphBuilder_->RemoveFilter(qcFilter_.Get());
                qcFilter_.Reset();
            } else {
                graph::DisconnectBothEnds(graphBuilder_.Get(), pin);
            }
        }
    }
    // The entry goes on success too: it only covers the rendering below this filter, so another
    // branch may use the same class. Popping the last entry is right only if everything called in
    // between leaves the list at its former length.
    if (listed)
        usedFilters.pop_back();
    if (FAILED(hr)) {
        if (connected)
            GetTraceLog().Info2(L"Remove filter: ", filterName.c_str());
        // The removal has its own result so that the caller still gets the reason the trial
        // failed.
        const HRESULT removed = graphBuilder_->RemoveFilter(filter);
        GetTraceLog().Error1(removed, L"Failed to remove filter", filterName.c_str());
    }
    return hr;
}

HRESULT MediaGraph::RenderPinWithRegisteredFilters(IPin* pin, bool insertQc, const std::wstring& sourceName,
                                                   const std::wstring& pinName, std::vector<FilterEntry>& usedFilters,
                                                   bool noPostProcessing)
{
    ComPtr<IEnumMoniker> monikers;
    HRESULT hr = EnumFiltersForPin(pin, monikers, false);
    GetTraceLog().Error2(hr, L"Failed to enum filter for pin", sourceName.c_str(), pinName.c_str());
    // Success without an enumerator counts as failure, since there is nothing to try.
    if (FAILED(hr) || !monikers)
        return FAILED(hr) ? hr : E_FAIL;
    FilterPrefs* prefs = host_->GetFilterPrefs();
    ComPtr<IMoniker> moniker;
    // The abort request is asked before each filter, and an abort ends in E_FAIL like an exhausted
    // list. The previous moniker is released before Next writes the new one.
    while (!Aborted() && monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        GUID clsid;
        GUID category;
        std::wstring name;
        ReadFilterMoniker(moniker.Get(), &clsid, &category, &name);
        if (clsid == GUID_NULL || InUse(usedFilters, clsid, category) || name.empty()
            || prefs->IsBlacklisted(clsid, category) || IsRefused(clsid, category))
            continue;
        ComPtr<IBaseFilter> filter;
        // Binding runs the installed filter's own code; an exception from it costs only this
        // filter, not the search. The result is not looked at, as a null filter tells of the
        // failure.
        try {
            moniker->BindToObject(nullptr, nullptr, IBaseFilter::Iid, reinterpret_cast<void**>(filter.GetAddressOf()));
        } catch (...) {
            GetTraceLog().Error1(E_UNEXPECTED, L"Failed to bind filter, filter crashed", name.c_str());
            continue;
        }
        if (!filter)
            continue;
        ComPtr<IBasicAudio> audio;
        ComPtr<IBasicVideo> video;
        // Filters with these interfaces are typically renderers, which the graph adds itself
        // through AddAudioRenderer and AddVideoRenderer.
        if (SUCCEEDED(filter.As(&audio)) || SUCCEEDED(filter.As(&video)))
            continue;
        if (SUCCEEDED(TryAddFilter(pin, insertQc, filter.Get(), clsid, category, sourceName, pinName, name, false,
                                   usedFilters, noPostProcessing)))
            return S_OK;
    }
    GetTraceLog().Error2(E_FAIL, L"Failed to enum connect filter", sourceName.c_str(), pinName.c_str());
    return E_FAIL;
}

// Joins the user's post-processors in a row behind the pin, all or none: for A and B, the pin
// feeds A, A feeds B, and endPin is B's output. Sound is left to the caller to continue from
// endPin; video is rendered onward here. endPin counts only on success.
HRESULT MediaGraph::InsertPostProcessor(bool isAudio, IPin* pin, std::vector<FilterEntry>& usedFilters,
                                        ComPtr<IPin>& endPin)
{
    if (isSecondGraph_)
        return E_FAIL;
    std::vector<FilterEntry> chain;
    host_->GetFilterPrefs()->GetPostProcessors(isAudio, &chain);
    if (chain.empty())
        return E_FAIL;
    const std::size_t usedBefore = usedFilters.size();
    std::vector<ComPtr<IBaseFilter>> added;
    ComPtr<IPin> current(pin);
    HRESULT hr = S_OK;
    for (FilterEntry& entry : chain) {
        // Each joined filter enters the list, so this also stops a chain that names the same
        // filter twice.
        if (InUse(usedFilters, entry.clsid, entry.dmoCategory)) {
            hr = E_FAIL;
            break;
        }
        ComPtr<IBaseFilter> filter;
        hr = graph::CreateFilterByClsid(entry, filter);
        GetTraceLog().Error1(hr, L"Failed to create post processor filter", entry.name.c_str());
        if (FAILED(hr))
            break;
        hr = graphBuilder_->AddFilter(filter.Get(), entry.name.c_str());
        GetTraceLog().Error(hr, L"Failed to add post processor filter");
        if (FAILED(hr))
            break;
        // Noted before its pins are looked for, so that a failure there still removes the filter.
        added.push_back(filter);
        entry.filter = filter;
        GetTraceLog().Info2(L"Add filter: ", entry.name.c_str());
        ComPtr<IPin> in;
        ComPtr<IPin> out;
        hr = graph::FindInputPin(filter.Get(), false, in);
        GetTraceLog().Error(hr, L"Failed to get input pin from post processor filter");
        if (SUCCEEDED(hr)) {
            hr = graph::FindOutputPin(filter.Get(), out);
            GetTraceLog().Error(hr, L"Failed to get output pin from post processor filter");
        }
        if (SUCCEEDED(hr)) {
            // A direct connection lets the graph put no converter in between; a format the filter
            // does not take fails the whole chain.
            hr = graphBuilder_->ConnectDirect(current.Get(), in.Get(), nullptr);
            GetTraceLog().Error(hr, L"Failed to connect to post processor filter");
        }
        if (FAILED(hr))
            break;
        current = out;
        usedFilters.push_back(entry);
    }
    endPin = current;
    if (SUCCEEDED(hr) && !isAudio) {
        // Post-processing is turned off for the rest of the path, or the chain would be tried
        // again behind itself. The last element exists, as the chain is not empty and every entry
        // was added.
        hr = RenderFilterPins(added.back().Get(), false, usedFilters, true, false, false);
        if (SUCCEEDED(hr))
            postProcessorAdded_ = true;
    }
    if (FAILED(hr)) {
        for (const ComPtr<IBaseFilter>& filter : added) {
            GetTraceLog().Info2(L"Remove filter: ", graph::FilterName(filter.Get()).c_str());
            graphBuilder_->RemoveFilter(filter.Get());
        }
    }
    // Restores the list on success and failure alike, which the pop in TryAddFilter depends on.
    usedFilters.resize(usedBefore);
    return hr;
}
