#pragma once
// The filter graph of one media item: Open chooses the source by the filter
// preferences, renders every output pin in the system's order of candidates
// (post-processors, the filter cache of preferred filters, filters already in the
// graph, the media type's filters, then the installed filters by merit), adds the
// renderers of the owner's output kind, seeks to the start position and runs; Close
// tears it all down. What went wrong stays in the failure list that GetFailure reads.
// One thread drives a graph; only AbortLoading may come from another thread, and the
// graph locks only the source it hands to it.
#include "Lumaro/graph/GraphHost.h"
#include "Lumaro/graph/PlaybackRecords.h"
#include "Lumaro/graph/RendererHook.h"
#include "common/playback/FilterEntry.h"
#include "platform/com/ComPtr.h"
#include "platform/devices/XcardDecoderInterfaces.h"
#include "platform/dshow/core/FilterInterfaces.h"
#include "platform/dshow/core/GraphInterfaces.h"
#include "platform/dshow/core/SourceInterfaces.h"
#include "platform/dshow/core/VideoInterfaces.h"
#include "platform/dshow/installed/SubtitleInterfaces.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct FileTypeEntry;
struct IMoniker;
struct IEnumMoniker;
struct IMpegAudioDecoder;
class PicturePainter;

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
    bool pcm = false;
    bool uncompressedVideo = false;
    bool skip = false;
};

} // namespace graph

// Whole seconds as hours, minutes and seconds, each of at least two digits, joined by
// ":": 3725 gives "01:02:05", 360000 "100:00:00".
std::wstring FormatSeconds(std::int64_t seconds);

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
    // sound reaches a renderer. An audio CD track ("<drive>/TrackNN.cda") plays through
    // the CD audio graph.
    // xcardAviMode chooses how an AVI plays on the Xcard: 0 as the settings say, 1 decoded
    // in software, 2 by the card's decoder.
    HRESULT Open(const wchar_t* path, const wchar_t* mediaClass, std::int64_t startPosition, int* audioOut = nullptr,
                 int* hasVideoOut = nullptr, bool isCdTrack = false, int xcardAviMode = 0);
    void Close();
    // Close, then Open without an item: an empty graph that runs, on output kind 2 the
    // Xcard decoder fed by the picture path (what the TV shows while nothing plays).
    HRESULT Reopen();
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

    // Playback control. Without the control or seeking interface each does nothing
    // and answers false (a position of 0, no text).
    bool Run();
    // False when already paused or the graph refuses.
    bool Pause();
    // Normal rate, position 0, running.
    bool RestartAtNormalRate();
    // True when the rate was not 1.0 and is now.
    bool ResetPlaybackRate();
    // Forward 2, 4, 8 and back to 1; reverse -2, -4, -8 and back to 1. A rate the graph
    // does not take leaves it at 1.0 and answers false.
    bool StepFastRate(bool forward);
    // 1/2, 1/4, 1/8 and back to 1, with the same fallback.
    bool StepSlowRate();
    bool IsRateChanged() const;
    // 0 normal, 2 to 4 fast forward, 5 to 7 fast reverse, 8 to 10 slow motion.
    void GetSpeedStatus(int* status) const;
    // Relative seeks at normal rate, kept between 0 and one second before the end;
    // nothing for a count of 0 or less or when the duration is unknown.
    void SkipForward(int seconds);
    void SkipBack(int seconds);
    void SetPositions(std::int64_t position);
    void SeekToCurrentPosition();
    // On the Xcard output while paused: runs briefly so that the decoder shows the new
    // position.
    void ResyncRunningGraph();
    std::int64_t GetCurrentPosition() const;
    void GetPositionText(std::wstring* text) const;
    void GetDurationText(std::wstring* text) const;

    // The next event of the graph without waiting; false when there is none.
    bool GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2);
    void FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2);

    // Engine services on an open graph.
    // 0 to 100 while a network source loads; -1 when the source tells no progress.
    HRESULT GetLoadProgress(int* percent);
    // From any thread while Open runs: the source that Open loads gets its own abort
    // (StopBuffering of a Windows Media reader, else AbortOperation), so that a load
    // stalled on the network ends now rather than at its time-out. Open polls the host's
    // abort request as well; the caller sets that first, so that an Open that has not
    // reached its source yet loads none. Nothing happens outside an Open.
    void AbortLoading();
    // One frame forward, only while the graph is paused.
    void StepFrame();
    void NextAudioStream();
    // 0, 1, ... the last stream, then off (-1).
    void NextSubtitleStream();
    // The first filter that decodes MPEG audio; the pointer is left alone when none does.
    void FindFilterWithInterface(IMpegAudioDecoder** decoder);
    // The name of the first failure; null when there is none or it has no name.
    const wchar_t* EnsureFailureName() const;
    // The Direct3D output's failure check, run now and then while the item plays: a
    // running graph whose VMR-9 renderer drew no frame since the previous check (or
    // since the open, at the first) has failed. The failure (type 4, the item's path,
    // VFW_E_TIMEOUT) then comes first in the failure list and the answer is true. A
    // paused or stopped graph and one without that renderer never fail here.
    bool CheckFailure();
    // Whether the open graph can seek to any position.
    bool IsSeekable() const;
    // The picture size of the rendered video; false (and nothing written) without video.
    bool GetPictureSize(long* width, long* height) const;
    // The rendered video's display aspect (width / height); false without one.
    bool GetSourceAspectRatio(float* ratio) const;
    // The rendered video's time per picture in 100-ns units; 0 when the type gives none.
    std::int64_t AverageFrameDuration() const;
    // The source's header "Title" (a string) and "Bitrate" (32-bit); what the header
    // does not name is left as it was.
    void GetStreamTitleAndBitrate(StreamHeaderInfo* info) const;
    // Renders the pins of a DVD navigator the caller put into the graph, and announces
    // its Overlay Mixer as a film's graph does before it runs.
    HRESULT BuildDvdGraph(IBaseFilter* navigator);
    // Puts the CD source for the track into the graph as "Source" and, with
    // addWaveParser, the Wave Parser behind it. source gets the CD source, last (may be
    // null without addWaveParser) the Wave Parser or the source again; on failure both
    // stay untouched.
    HRESULT BuildCdAudioGraph(const wchar_t* path, BOOL addWaveParser, IBaseFilter** source, IBaseFilter** last);

    // How BuildCdAudioGraph makes the CD source: the player installs it at start, as the
    // graph knows nothing of CD access. Null until then (creation fails).
    using CdSourceFactory = HRESULT (*)(IBaseFilter** filter);
    static void SetCdSourceFactory(CdSourceFactory factory);
    // Output kind 1: finds the VMR-9 renderer's input pin and reports the picture's size
    // and aspect to the renderer hook.
    void RefreshVideoAspect();
    // The presenter of the VMR-9 renderer; without one (the default) the renderer is
    // added unattached. Set before the first open.
    void SetRendererHook(RendererHook* hook) { rendererHook_ = hook; }
    // The hook's cookie for the graph's VMR-9 renderer; 0 while none is attached.
    DWORD RendererCookie() const { return rendererCookie_; }
    // Sets up the video window of output kinds 0 and 2 once a video renderer is in:
    // a child window (WS_CHILD | WS_CLIPSIBLINGS, WS_EX_TRANSPARENT) of the graph's
    // owner window. Nothing in the program gives the graph an owner window, so the
    // window gets none, no message drain, and keeps its place. Nothing is done with
    // noVideo set, before a video renderer is in or on other output kinds.
    HRESULT GetVideoWindow(bool noVideo);

    // Stream choice: Render collects the streams and enables those of the user's
    // preferred languages.
    HRESULT ApplyAudioStream();
    HRESULT ApplySubtitleStream();
    void GetAudioStreamName(std::wstring* name) const;
    // "$subtitleoff$" while subtitles are off.
    void GetSubtitleStreamName(std::wstring* name) const;
    const std::vector<StreamEntry>& AudioStreams() const { return audioStreams_; }
    const std::vector<StreamEntry>& SubtitleStreams() const { return subtitleStreams_; }
    int CurrentAudioStream() const { return currentAudioStream_; }
    int CurrentSubtitleStream() const { return currentSubtitleStream_; }

    IGraphBuilder* Builder() const { return graphBuilder_.Get(); }
    IMediaControl* Control() const { return mediaControl_.Get(); }
    IMediaEventEx* Events() const { return mediaEvent_.Get(); }
    IMediaSeeking* Seeking() const { return mediaSeeking_.Get(); }
    IBaseFilter* SourceFilter() const { return sourceFilter_.Get(); }
    IBaseFilter* VideoRendererFilter() const { return videoRenderer_.Get(); }
    IBaseFilter* OverlayMixerFilter() const { return overlayMixer_.Get(); }
    IBaseFilter* AudioRenderer() const { return audioRenderer_.Get(); }
    IBaseFilter* EqualizerFilter() const { return equalizerFilter_.Get(); }
    IBaseFilter* Vmr9Renderer() const { return vmr9Renderer_.Get(); }
    IBaseFilter* InternalVideoRendererFilter() const { return internalVideoRenderer_.Get(); }
    // Output kind 2: the decoder, and the Picture Source while the picture path feeds it.
    IBaseFilter* XcardDecoderFilter() const { return xcardDecoder_.Get(); }
    // A fresh decoder object in place of the one held, in no graph; the engine touches
    // the card through it while nothing plays. Close and ReleaseXcardDecoder let it go.
    HRESULT CreateXcardDecoderObject();
    void ReleaseXcardDecoder() { xcardDecoder_.Reset(); }
    IBaseFilter* PictureSourceFilter() const { return pictureSourceFilter_.Get(); }
    // The Picture Source, when there is one, takes a new picture from the painter.
    void UpdatePicture(PicturePainter& painter);
    // What a probe's graph (output kinds 256 and 512) kept: the first audio stream's
    // format (null when it met none) and the first video pin.
    const AudioFormatRecord* ProbeAudioFormat() const { return audioPin_ ? &audioFormat_ : nullptr; }
    IPin* ProbeVideoPin() const { return videoPin_.Get(); }
    bool IsPaused() const { return paused_; }
    bool WmReaderPending() const { return wmReaderPending_; }

private:
    HRESULT Render(const wchar_t* path, const wchar_t* mediaClass, bool alternativeSource, std::int64_t startPosition,
                   int* audioOut, int* hasVideoOut, bool isCdTrack, int xcardAviMode);
    bool CheckSource(const std::wstring& path, FileTypeEntry* fileType, bool* isUrl, bool* unreachable);
    HRESULT LoadSource(const graph::FilterEntry& entry, const std::wstring& path, bool isUrl);
    // The source AbortLoading reaches: set before its Load, dropped when Open or Close ends.
    void SetLoadingSource(IBaseFilter* source);
    // After the source loaded: on the Xcard the stream's kind chooses the card's MPEG or AVI
    // splitter (which becomes renderStart) or software decoding of an AVI; elsewhere a video
    // CD's sectors give way to the CDXA source.
    HRESULT ChooseSourceRoute(const std::wstring& path, int xcardAviMode, ComPtr<IBaseFilter>& renderStart);
    // On the Xcard, a recording still being written: the MPEG-2 source behind the card's MPEG splitter.
    HRESULT OpenRecordingSource(const std::wstring& path, ComPtr<IBaseFilter>& renderStart);
    // Joins the splitter as "Splitter" behind the source; removed again when it cannot connect.
    HRESULT AddSplitter(IBaseFilter* splitter, ComPtr<IBaseFilter>& renderStart);
    HRESULT ReplaceVideoCdSource(const std::wstring& path);
    // The Xcard's frame rate from the first video type's format.
    void ReadXcardFrameRate(const AM_MEDIA_TYPE& type);
    // The transcoder at the frame rate found, as "Transcoder"; nothing when it cannot be made.
    void AddTranscoder();
    // A transcoder that got no input goes; one that did feeds the decoder's "Video In".
    // Whether "Video In" is connected then.
    bool ConnectTranscoderToDecoder();
    void CreatePreferredFilters();
    void SeekToStart(std::int64_t startPosition);
    void RemoveUnconnectedRenderers();
    // Tells the renderer hook of the Overlay Mixer the rendered graph runs through, if any.
    void AnnounceOverlayMixer();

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
    // Output kind 2: the decoder plays sound and picture, so no other renderer joins.
    HRESULT AddXcardDecoder();
    bool XcardPinConnected(const wchar_t* name) const;
    // Picture Source -> Picture Encoder -> the decoder's "Video In", at the TV's size.
    HRESULT BuildXcardPicturePath();
    HRESULT ConnectFilters(IPin* outPin, bool insertQc, IBaseFilter* filter, const std::wstring& upstreamFilterName,
                           const std::wstring& upstreamPinName, bool logFailures);
    bool ConnectThroughQc(IPin* outPin, IPin* target);
    // Makes the "QC" filter's "Out" pin the quality sink of the video renderer's first
    // input pin (the Overlay Mixer's on kind 0, the VMR-9's otherwise), so lateness
    // reaches it without passing the decoder.
    void SendRendererQualityToQc();
    // The pin does not count its sink: it loses it before "QC" goes.
    void TakeBackRendererQualitySink();
    HRESULT EnumFiltersForPin(IPin* pin, ComPtr<IEnumMoniker>& filters, bool exactMatch);
    void RemoveAllFilters();

    // The PCM pins left waiting and the equalizer in front of the audio renderer. On
    // the Xcard output the first goes to the decoder's "Audio In" through the PCM
    // Swapper (behind the ACM Wrapper when the swapper refuses it) and, with
    // useNullFilter, the "Null" filter that the picture path links to its picture.
    void ConnectPendingPcmPins(bool useNullFilter);
    HRESULT ConnectPcmToXcardDecoder(IPin* pin, bool useNullFilter);
    HRESULT ConnectThroughAcmWrapper(IPin* pin, IPin* swapperInput);
    void RemoveFiltersWithoutOutputs(std::vector<ComPtr<IBaseFilter>>& filters);
    HRESULT AddEqualizer(IPin* outPin, IPin* inPin, bool connectDirect);

    // A rate change that falls back to 1.0 when the graph does not take the rate.
    bool SetRateOrNormal(double rate);
    void Skip(std::int64_t offset);
    // Puts the subtitle filter with the film's side-car subtitle file (its name with
    // ".srt", ".ass", ".ssa" or ".sub") in front of the filter that shows its pictures;
    // without such a file, or for pictures the filter cannot draw into, the graph stays.
    void AddSideCarSubtitles(const std::wstring& path);
    void CollectStreams();
    bool CollectStreamsFrom(IBaseFilter* filter, bool audio);
    int PreferredAudioStream() const;
    int PreferredSubtitleStream() const;

    bool Aborted() const { return host_->IsAbortRequested() != 0; }
    int OutputKind() const { return host_->GetOutputKind(); }
    bool OwnRenderers() const { return (OutputKind() & graph::kOwnRendererKinds) != 0; }
    bool IsRefused(REFGUID clsid, REFGUID category) const;
    // The hook's side of the VMR-9 renderer and the teardown.
    void UpdateAspectRatio(IPin* pin);
    void DetachVmr9Renderer();

    ComPtr<IBaseFilter> sourceFilter_;
    std::mutex loadingLock_;
    ComPtr<IBaseFilter> loadingSource_;
    // The card's AVI splitter, while an AVI goes to the hardware decoder.
    ComPtr<IBaseFilter> xcardAviSplitter_;
    // On the Xcard, the transcoder of decoded video.
    ComPtr<IBaseFilter> transcoderFilter_;
    ComPtr<IBaseFilter> vmr9Renderer_;
    ComPtr<IBaseFilter> audioRenderer_;
    ComPtr<IBaseFilter> videoRenderer_;
    ComPtr<IBaseFilter> overlayMixer_;
    ComPtr<IBaseFilter> internalVideoRenderer_;
    ComPtr<IBaseFilter> equalizerFilter_;
    ComPtr<IBaseFilter> xcardDecoder_;
    ComPtr<IBaseFilter> pictureSourceFilter_;
    // The "Null" filter of the Xcard audio path (a NullFilter), while one is in.
    ComPtr<IBaseFilter> xcardAudioHelper_;
    ComPtr<IPin> audioPin_;
    AudioFormatRecord audioFormat_;
    ComPtr<IPin> videoPin_;
    ComPtr<IPin> videoInputPin_;
    ComPtr<IMediaControl> mediaControl_;
    ComPtr<IGraphBuilder> graphBuilder_;
    ComPtr<IVideoWindow> videoWindow_;
    ComPtr<IMediaEventEx> mediaEvent_;
    ComPtr<IMediaSeeking> mediaSeeking_;
    ComPtr<IXcardAudioStreams> xcardAudioSelect_;
    ComPtr<IAMStreamSelect> audioStreamSelect_;
    ComPtr<IAMStreamSelect> subtitleStreamSelect_;
    ComPtr<ISubtitleLanguages> subtitleControl_;
    std::vector<StreamEntry> audioStreams_;
    std::vector<StreamEntry> subtitleStreams_;
    int currentAudioStream_ = 0;
    int currentSubtitleStream_ = 0;
    std::vector<PropertyPageEntry> propertyPageFilters_;
    bool hardwareDecoding_ = false;
    bool audioRendererAdded_ = false;
    bool videoRendererAdded_ = false;
    bool frameRatePending_ = true;
    // The video's frame rate on the Xcard: timeScale_ / frameDuration_ pictures a second.
    static constexpr std::uint32_t kDefaultTimeScale = 10000000;
    static constexpr std::uint32_t kDefaultFrameDuration = 417083;
    std::uint32_t timeScale_ = kDefaultTimeScale;
    std::uint32_t frameDuration_ = kDefaultFrameDuration;
    bool interlaced_ = false;
    // The Xcard video's time per frame in 100-ns units, from its first video type; 0
    // while unknown. The TV subtitler is timed by it.
    double frameTime_ = 0;
    // The first uncompressed video of an item has not been looked at yet.
    bool transcoderPending_ = true;
    std::vector<graph::FilterEntry> preferredFilters_;
    std::vector<ComPtr<IPin>> pendingPcmPins_;
    bool postProcessorAdded_ = false;
    std::vector<PlaybackFailure> failures_;
    // The item Open was given, for the failure the check records.
    std::wstring itemPath_;
    // The VMR-9 renderer's frames drawn at the previous failure check.
    int framesAtCheck_ = 0;
    ComPtr<IBaseFilter> qcFilter_;
    ComPtr<IBaseFilter> qcPartner_;
    // The renderer input pin whose quality sink is "QC"'s "Out".
    ComPtr<IQualityControl> qualitySinkUser_;
    GraphHost* host_;
    std::uint32_t eventMessage_;
    bool paused_ = false;
    bool isSecondGraph_;
    bool quickTimeSource_ = false;
    bool wmReaderPending_ = true;
    RendererHook* rendererHook_ = nullptr;
    DWORD rendererCookie_ = 0;
};
