#pragma once
// The filter graph of one media item: Open chooses the source by the filter
// preferences, renders every output pin in the system's order of candidates
// (post-processors, the filter cache of preferred filters, filters already in the
// graph, the media type's filters, then the installed filters by merit), adds the
// renderers of the owner's output kind, seeks to the start position and runs; Close
// tears it all down. What went wrong stays in the failure list that GetFailure reads.
// One thread drives a graph (AbortLoading excepted); the graph takes no lock.
#include "Lumaro/graph/GraphHost.h"
#include "Lumaro/graph/PlaybackRecords.h"
#include "common/playback/FilterEntry.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/core/FilterInterfaces.h"
#include "platform/dshow/core/GraphInterfaces.h"
#include "platform/dshow/core/VideoInterfaces.h"

#include <cstdint>
#include <string>
#include <vector>

struct FileTypeEntry;
struct IMoniker;
struct IEnumMoniker;

namespace graph {

// Output kinds with a bit of this mask set use the system's own renderers.
inline constexpr int kOwnRendererKinds = 0xF00;

// Creates the filter an entry names: the system's own sources and splitters in
// process, a DMO through the DMO wrapper, every other class through the class table.
HRESULT CreateFilterByClsid(const FilterEntry& entry, ComPtr<IBaseFilter>& filter);

// What the pin analysis found out about one output pin.
struct PinAnalysis {
    std::vector<FilterEntry> candidates;
    PlaybackFailure failure;
    std::vector<ComPtr<IBaseFilter>> accepting;
    bool render = false;
    bool insertQc = false;
    bool ownCompressedAudio = false;
    bool mp3 = false;
    bool pcm = false;
    bool uncompressedVideo = false;
    bool skip = false;
};

} // namespace graph

class MediaGraph {
public:
    MediaGraph(GraphHost* host, std::uint32_t eventMessage, bool isSecondGraph);
    MediaGraph(const MediaGraph&) = delete;
    MediaGraph& operator=(const MediaGraph&) = delete;
    // Releases without stopping: the owner closes the graph first.
    ~MediaGraph();

    HRESULT CreateGraph();
    // Renders the item and runs it; an ".mp3" that fails is rendered once more with the
    // WM ASF Reader. The two optional results tell whether video plays and whether the
    // sound reaches a renderer.
    HRESULT Open(const wchar_t* path, const wchar_t* mediaClass, std::int64_t startPosition, int* audioOut = nullptr,
                 int* hasVideoOut = nullptr);
    void Close();
    // The position before closing; false (and nothing written) without a graph.
    bool CloseAndGetPosition(std::int64_t* position);
    // The first failure; the record stays as it was when there is none.
    void GetFailure(PlaybackFailure* failure) const;
    void RemoveFailureRecord(int type);
    void CollectFiltersWithPropertyPages();
    const std::vector<PropertyPageEntry>& PropertyPageFilters() const { return propertyPageFilters_; }

    // Renders the output pins of a filter the caller put into the graph.
    HRESULT RenderFromFilter(IBaseFilter* filter);

    static void ReadFilterMoniker(IMoniker* moniker, GUID* clsid, GUID* category, std::wstring* name);
    // The audio renderer whose friendly name is exactly name; false when none binds.
    static bool CreateFilterByFriendlyName(const std::wstring& name, ComPtr<IBaseFilter>& filter);

    IGraphBuilder* Builder() const { return graphBuilder_.Get(); }
    IMediaEventEx* Events() const { return mediaEvent_.Get(); }
    IMediaSeeking* Seeking() const { return mediaSeeking_.Get(); }

private:
    HRESULT Render(const wchar_t* path, const wchar_t* mediaClass, bool alternativeSource, std::int64_t startPosition,
                   int* audioOut, int* hasVideoOut);
    bool CheckSource(const std::wstring& path, FileTypeEntry* fileType, bool* isUrl, bool* unreachable);
    HRESULT LoadSource(const graph::FilterEntry& entry, const std::wstring& path, bool isUrl);
    void CreatePreferredFilters();
    void SeekToStart(std::int64_t startPosition);
    void RemoveUnconnectedRenderers();

    // Pin rendering.
    HRESULT RenderFilterPins(IBaseFilter* filter, bool allowNoPins, std::vector<graph::FilterEntry>& usedFilters,
                             bool noPostProcessing, bool decodedUpstream, bool audioFirst);
    bool RenderPinFromCache(IPin* pin, const graph::PinAnalysis& analysis, const std::wstring& sourceName,
                            const std::wstring& pinName, std::vector<graph::FilterEntry>& usedFilters,
                            bool noPostProcessing);
    bool RenderPinToGraphFilters(IPin* pin, const graph::PinAnalysis& analysis);
    bool ConnectThroughDeaccelerator(IPin* pin, bool insertQc);
    bool RenderPinWithCandidates(IPin* pin, const graph::PinAnalysis& analysis, const std::wstring& sourceName,
                                 const std::wstring& pinName, std::vector<graph::FilterEntry>& usedFilters,
                                 bool noPostProcessing);
    void NoteRenderedPin(IPin* pin, const graph::PinAnalysis& analysis, bool audioFirst);
    bool CollectAcceptingFilters(REFGUID majorType, const std::vector<graph::FilterEntry>& usedFilters,
                                 std::vector<ComPtr<IBaseFilter>>* accepting);

    // Pin analysis and filter trials.
    HRESULT AnalyzePin(IPin* pin, const std::vector<graph::FilterEntry>& usedFilters, graph::PinAnalysis* analysis);
    HRESULT AddAudioRenderer();
    HRESULT TryAddFilter(IPin* pin, bool insertQc, IBaseFilter* filter, REFGUID clsid, REFGUID category,
                         const std::wstring& sourceName, const std::wstring& pinName, const std::wstring& filterName,
                         bool logFailures, std::vector<graph::FilterEntry>& usedFilters, bool noPostProcessing);
    HRESULT RenderPinWithRegisteredFilters(IPin* pin, bool insertQc, const std::wstring& sourceName,
                                           const std::wstring& pinName, std::vector<graph::FilterEntry>& usedFilters,
                                           bool noPostProcessing);
    HRESULT InsertPostProcessor(bool isAudio, IPin* pin, std::vector<graph::FilterEntry>& usedFilters,
                                ComPtr<IPin>& endPin);

    // Renderers and connections.
    HRESULT AddVideoRenderer();
    HRESULT ConnectFilters(IPin* outPin, bool insertQc, IBaseFilter* filter, const std::wstring& upstreamFilterName,
                           const std::wstring& upstreamPinName, bool logFailures);
    bool ConnectThroughQc(IPin* outPin, IPin* target);
    HRESULT EnumFiltersForPin(IPin* pin, ComPtr<IEnumMoniker>& filters, bool exactMatch);
    void RemoveAllFilters();

    // The PCM pins left waiting and the equalizer in front of the audio renderer.
    void ConnectPendingPcmPins();
    void RemoveFiltersWithoutOutputs(std::vector<ComPtr<IBaseFilter>>& filters);
    HRESULT AddEqualizer(IPin* outPin, IPin* inPin, bool connectDirect);

    bool Aborted() const { return host_->IsAbortRequested() != 0; }
    int OutputKind() const { return host_->GetOutputKind(); }
    bool OwnRenderers() const { return (OutputKind() & graph::kOwnRendererKinds) != 0; }
    bool IsRefused(REFGUID clsid, REFGUID category) const;

    std::wstring itemPath_;
    ComPtr<IBaseFilter> sourceFilter_;
    ComPtr<IBaseFilter> vmr9Renderer_;
    ComPtr<IBaseFilter> audioRenderer_;
    ComPtr<IBaseFilter> videoRenderer_;
    ComPtr<IBaseFilter> overlayMixer_;
    ComPtr<IBaseFilter> internalVideoRenderer_;
    ComPtr<IBaseFilter> equalizerFilter_;
    ComPtr<IPin> audioPin_;
    ComPtr<IPin> videoPin_;
    ComPtr<IPin> videoInputPin_;
    ComPtr<IMediaControl> mediaControl_;
    ComPtr<IGraphBuilder> graphBuilder_;
    ComPtr<IVideoWindow> videoWindow_;
    ComPtr<IMediaEventEx> mediaEvent_;
    ComPtr<IMediaSeeking> mediaSeeking_;
    std::vector<PropertyPageEntry> propertyPageFilters_;
    bool hardwareDecoding_ = false;
    bool audioRendererAdded_ = false;
    bool videoRendererAdded_ = false;
    bool frameRatePending_ = true;
    std::vector<graph::FilterEntry> preferredFilters_;
    std::vector<ComPtr<IPin>> pendingPcmPins_;
    bool postProcessorAdded_ = false;
    std::vector<PlaybackFailure> failures_;
    ComPtr<IBaseFilter> qcFilter_;
    ComPtr<IBaseFilter> qcPartner_;
    GraphHost* host_;
    std::uint32_t eventMessage_;
    bool paused_ = false;
    bool isSecondGraph_;
    bool quickTimeSource_ = false;
    bool wmReaderPending_ = true;
};
