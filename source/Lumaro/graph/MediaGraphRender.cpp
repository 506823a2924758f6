// Rendering one item: reachability and the file type, the source chosen by the filter
// preferences (or the WM ASF Reader, or the graph's own choice), the pins rendered,
// unconnected renderers taken out, the streams chosen, the start position and the run.
#include "Lumaro/graph/MediaGraph.h"

#include "Lumaro/graph/GraphPins.h"
#include "Lumaro/graph/sources/DownloadControl.h"
#include "Lumaro/graph/sources/QuickTimeSource.h"
#include "common/MediaFileTypes.h"
#include "common/TextEncoders.h"
#include "common/TraceLog.h"
#include "common/http/HttpClient.h"
#include "common/http/HttpWaitLimits.h"
#include "common/playback/FilterPrefs.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/SourceInterfaces.h"
#include "platform/dshow/installed/WindowsMediaInterfaces.h"
#include "platform/dshow/installed/WmAsfReader.h"
#include "platform/fs/FileBusy.h"
#include "platform/text/Utf.h"

#include <sys/stat.h>

#include <chrono>
#include <cwctype>
#include <thread>

namespace {

// The HRESULT form of Win32 error 32 (hex 20), a sharing violation. LoadSource returns it for a
// busy local file, and Render compares against it to tell that case from other load failures.
constexpr HRESULT kFileBusy = static_cast<HRESULT>(0x80070020);

std::wstring Lowered(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// The scheme of a URL; empty for a plain path, a drive letter or "file".
std::wstring UrlScheme(const std::wstring& path)
{
    const std::size_t colon = path.find(L':');
    if (colon == std::wstring::npos || colon < 2 || path.find_first_of(L"/\\") < colon)
        return {};
    std::wstring scheme = Lowered(path.substr(0, colon));
    return scheme == L"file" ? std::wstring() : scheme;
}

// Hands the host's abort request to an HTTP request in progress. It borrows the host pointer and
// is created on the stack by CheckSource for one request.
class HostCancel : public CancelCheck {
public:
    explicit HostCancel(GraphHost* host) : host_(host) {}
    BOOL ShouldStop() override { return host_->IsAbortRequested() != 0; }

private:
    GraphHost* host_;
};

graph::FilterEntry WmAsfReaderEntry()
{
    graph::FilterEntry entry;
    entry.name = L"WM ASF Reader";
    entry.clsid = WmAsfReader::Clsid;
    return entry;
}

} // namespace

// The return value says only whether a file type was found. False with *unreachable set means the
// item cannot be opened; false without it means an unknown type or an abort, and Render may still
// try other sources. *isUrl is set before the request is made, so it is right on the failure paths
// too.
bool MediaGraph::CheckSource(const std::wstring& path, FileTypeEntry* fileType, bool* isUrl, bool* unreachable)
{
    const std::wstring scheme = UrlScheme(path);
    std::wstring contentType;
    if (!scheme.empty()) {
        *isUrl = true;
        // https is checked like http: the content-type request verifies its certificate.
        // A server that accepts and never answers is given up after a few seconds.
        if (scheme == L"http" || scheme == L"https") {
            HostCancel cancel(host_);
            const HRESULT hr = HttpGetContentType(path.c_str(), &cancel, &contentType, nullptr, kInteractiveWaitLimits);
            // An abort leaves *unreachable untouched, so Render records no failure for an open
            // that the user stopped.
            if (hr == E_ABORT)
                return false;
            if (FAILED(hr)) {
                *unreachable = true;
                return false;
            }
        }
    } else {
        // Only the existence of the file counts here; the attributes are not read.
        struct stat attributes {};
        if (::stat(WideToUtf8(path).c_str(), &attributes) != 0) {
            *unreachable = true;
            return false;
        }
    }
    FilterPrefs* prefs = host_->GetFilterPrefs();
    // The server's content type is the strongest evidence and wins over the extension. If the
    // preferences have no entry for it, it can still supply the extension for the lookups below.
    if (!contentType.empty() && prefs->FindFileTypeByMime(contentType, fileType))
        return true;
    std::wstring extension;
    if (!contentType.empty())
        MediaFileTypes::ExtensionForMimeType(contentType, &extension);
    if (extension.empty())
        GetUrlExtension(path, extension);
    // GetUrlExtension keeps the dot, the preferences are asked without it: ".avi" becomes "avi".
    // The empty case is kept apart because substr(1) on an empty string throws.
    const std::wstring bare = extension.empty() ? extension : extension.substr(1);
    if (!scheme.empty())
        return (!bare.empty() && prefs->FindFileTypeByProtocol(scheme, bare, fileType))
            || prefs->FindFileTypeByProtocol(scheme, L"", fileType);
    // The lookup by content runs only when the extension is missing or has no entry.
    return (!bare.empty() && prefs->FindFileTypeByExtension(bare, fileType))
        || prefs->FindFileTypeByContent(path, fileType);
}

// Creates the filter, adds it to the graph and only then loads the path. sourceFilter_ is assigned
// at the very end, so after a failure Render finds it still empty and goes on to the next
// candidate.
HRESULT MediaGraph::LoadSource(const graph::FilterEntry& entry, const std::wstring& path, bool isUrl)
{
    ComPtr<IBaseFilter> filter;
    HRESULT hr = graph::CreateFilterByClsid(entry, filter);
    if (FAILED(hr)) {
        GetTraceLog().Error1(hr, L"Failed to create ", entry.name.c_str());
        return hr;
    }
    // Asked before the filter joins the graph, so a filter that cannot open a file needs no
    // removal.
    ComPtr<IFileSourceFilter> fileSource;
    if (FAILED(filter.As(&fileSource)))
        return E_NOINTERFACE;
    // A class id names an ordinary filter only when the DMO category is null, hence the double
    // test. The flag is up during the load, and each failure after this point has to take it down
    // again.
    quickTimeSource_ = entry.dmoCategory == GUID_NULL && entry.clsid == QuickTimeSource::Clsid;
    hr = graphBuilder_->AddFilter(filter.Get(), L"Source");
    GetTraceLog().Error(hr, L"Failed to add source filter");
    if (FAILED(hr)) {
        quickTimeSource_ = false;
        return hr;
    }
    // AbortLoading reaches the source from here on; an abort that came before it did
    // finds the flag set, and the source is not loaded.
    SetLoadingSource(filter.Get());
    if (Aborted())
        hr = E_ABORT;
    // A local file still being written elsewhere is not read.
    else if (!isUrl && IsFileBusy(path))
        hr = kFileBusy;
    else
        hr = fileSource->Load(path.c_str(), nullptr);
    GetTraceLog().Error(hr, L"Failed to load file");
    // The failed filter leaves the graph so that the next source Render tries does not share it
    // with a dead one.
    if (FAILED(hr)) {
        graphBuilder_->RemoveFilter(filter.Get());
        quickTimeSource_ = false;
        return hr;
    }
    // Only a URL settles this flag; a local file opened by the same reader leaves it as it was.
    if (isUrl && entry.clsid == WmAsfReader::Clsid)
        wmReaderPending_ = false;
    sourceFilter_ = filter;
    return S_OK;
}

// Puts an instance of each preferred filter into the graph builder's cache before the pins are
// rendered. The entries keep a reference as well, so a filter is let go only after Render has both
// emptied the cache and cleared the list.
void MediaGraph::CreatePreferredFilters()
{
    ComPtr<IGraphConfig> config;
    if (FAILED(graphBuilder_.As(&config)) || preferredFilters_.empty())
        return;
    for (graph::FilterEntry& entry : preferredFilters_) {
        if (Aborted())
            return;
        // Dropped first, so a refused entry or one that cannot be created ends up with no filter
        // instead of an old one.
        entry.filter.Reset();
        if (IsRefused(entry.clsid, entry.dmoCategory))
            continue;
        ComPtr<IBaseFilter> filter;
        if (SUCCEEDED(graph::CreateFilterByClsid(entry, filter))) {
            entry.filter = filter;
            config->AddFilterToCache(filter.Get());
        }
    }
}

// Carries one result through the steps, each running only while hr is a success and no abort came.
// A success code alone does not mean the item plays: after an abort hr may still be a success,
// with audioOut and hasVideoOut left unwritten. Those two may be null and are filled only at the
// end of a completed open.
HRESULT MediaGraph::Render(const wchar_t* pathText, const wchar_t* mediaClassText, bool alternativeSource,
                           std::int64_t startPosition, int* audioOut, int* hasVideoOut, bool isCdTrack,
                           int xcardAviMode)
{
    const std::wstring path = pathText ? pathText : L"";
    const std::wstring mediaClass = mediaClassText ? mediaClassText : L"";
    // State of the previous item is cleared before CreateGraph.
    frameTime_ = 0;
    hardwareDecoding_ = false;
    postProcessorAdded_ = false;
    quickTimeSource_ = false;
    frameRatePending_ = true;
    transcoderPending_ = true;
    HRESULT hr = CreateGraph();
    if (SUCCEEDED(hr)) {
        pendingPcmPins_.clear();
        preferredFilters_.clear();
        if (!path.empty())
            host_->GetFilterPrefs()->GetPreferredList(&preferredFilters_);
    }
    if (!graphBuilder_)
        return hr;
    timeScale_ = kDefaultTimeScale;
    frameDuration_ = kDefaultFrameDuration;
    interlaced_ = false;
    bool isUrl = false;
    bool haveFileType = false;
    bool asfExtension = false;
    FileTypeEntry fileType;
    // The filter whose output pins are rendered: the source, or the CD graph's last.
    ComPtr<IBaseFilter> renderStart;
    const bool xcard = OutputKind() == 2;
    // Output kind 2 without a picture of the item's own: the picture path feeds the TV.
    bool videoInputUnconnected = false;
    // Output kind 2 where neither the item's video nor the transcoder reached "Video In".
    bool noVideoOnXcard = false;
    bool wmReaderOnXcard = false;
    // An exception thrown while a filter is loaded or connected ends up as E_UNEXPECTED, and the
    // cleanup below the handler still runs.
    try {
        if (SUCCEEDED(hr) && xcard)
            hr = AddXcardDecoder();
        if (SUCCEEDED(hr) && isCdTrack) {
            hr = BuildCdAudioGraph(path.c_str(), TRUE, sourceFilter_.ReleaseAndGetAddressOf(),
                                   renderStart.GetAddressOf());
        } else if (SUCCEEDED(hr) && !path.empty()) {
            bool unreachable = false;
            haveFileType = CheckSource(path, &fileType, &isUrl, &unreachable);
            // CheckSource returned false here, so haveFileType is false and the failure of type 1
            // further down is not added on top of this one.
            if (unreachable) {
                PlaybackFailure failure;
                failure.type = isUrl ? 5 : 6;
                failures_.push_back(failure);
                hr = E_FAIL;
            } else {
                std::wstring extension;
                GetUrlExtension(path, extension);
                extension = Lowered(extension);
                asfExtension = extension == L".asf" || extension == L".wmv" || extension == L".wma";
                // The reader replaces whatever filter the preferences chose, and haveFileType is
                // forced so that an item without an entry is loaded through it as well.
                if (alternativeSource || asfExtension) {
                    fileType.filter = WmAsfReaderEntry();
                    haveFileType = true;
                }
                bool usesWmReader = false;
                bool sharingViolation = false;
                // Sources are tried in three steps, each only while sourceFilter_ is empty: the
                // filter of the file type, for URLs the WM ASF Reader unless it was that filter,
                // and last the source the graph builder picks.
                if (haveFileType && fileType.filter.clsid != GUID_NULL && !Aborted()) {
                    usesWmReader =
                        fileType.filter.dmoCategory == GUID_NULL && fileType.filter.clsid == WmAsfReader::Clsid;
                    hr = LoadSource(fileType.filter, path, isUrl);
                    sharingViolation = hr == kFileBusy;
                    // The prefix is 35 characters long, so index 35 is the first one after it. The
                    // end of the string or a dot there accepts the class itself and its
                    // subclasses, but not a longer word that merely begins the same way.
                    if (SUCCEEDED(hr) && mediaClass.starts_with(L"object.item.videoItem.online.google")
                        && (mediaClass.size() == 35 || mediaClass[35] == L'.')) {
                        ComPtr<IDownloadControl> download;
                        if (SUCCEEDED(sourceFilter_.As(&download)))
                            download->SetUrlMode(0);
                    }
                }
                if (!sourceFilter_ && !Aborted() && isUrl && !usesWmReader)
                    hr = LoadSource(WmAsfReaderEntry(), path, isUrl);
                if (!sourceFilter_ && !Aborted()) {
                    // Asked again because LoadSource may not have run, or may have failed before
                    // it got to its own busy test.
                    if (!isUrl && IsFileBusy(path)) {
                        hr = kFileBusy;
                    } else {
                        hr = graphBuilder_->AddSourceFilter(path.c_str(), L"Source", sourceFilter_.GetAddressOf());
                        GetTraceLog().Error(hr, L"Failed to load source filter");
                    }
                    // Remembered in the flag, since hr is overwritten with E_FAIL just below when
                    // no source came out of it.
                    sharingViolation = sharingViolation || hr == kFileBusy;
                    if (!sourceFilter_)
                        hr = E_FAIL;
                }
                // With output kind 2 a busy file is no dead end: OpenRecordingSource gets its own
                // try and its result replaces the earlier failure. With other kinds the failure in
                // hr stands.
                if (sharingViolation && xcard && !Aborted())
                    hr = OpenRecordingSource(path, renderStart);
                else if (SUCCEEDED(hr) && sourceFilter_ && !Aborted())
                    hr = ChooseSourceRoute(path, xcardAviMode, renderStart);
            }
        }
        // The CD graph, the recording source and the chosen route may each have set their own
        // starting filter; otherwise the source's own pins are rendered.
        if (!renderStart)
            renderStart = sourceFilter_;
        if (SUCCEEDED(hr) && renderStart && !Aborted()) {
            CreatePreferredFilters();
            // Through the WM reader the card gets the sound's pins first, and the graph
            // goes back to the start before it plays.
            ComPtr<IWMReaderAdvanced2> wmReader;
            wmReaderOnXcard = xcard && sourceFilter_ && SUCCEEDED(sourceFilter_.As(&wmReader));
            std::vector<graph::FilterEntry> usedFilters;
            hr = RenderFilterPins(renderStart.Get(), false, usedFilters, false, false, wmReaderOnXcard);
        }
        // An open cut short is no failure of the file type's filter.
        if (FAILED(hr) && haveFileType && !alternativeSource && !asfExtension && !Aborted()) {
            PlaybackFailure failure;
            failure.type = 1;
            failure.name = fileType.name;
            failure.url = fileType.url;
            failures_.push_back(failure);
        }
        if (SUCCEEDED(hr) && !Aborted() && videoRendererAdded_) {
            // Absolute position 0, with the stop position left alone.
            if (wmReaderOnXcard) {
                LONGLONG start = 0;
                mediaSeeking_->SetPositions(&start, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame, nullptr,
                                            AM_SEEKING_NoPositioning);
            }
            if (xcard)
                noVideoOnXcard = !ConnectTranscoderToDecoder();
            else
                RemoveUnconnectedRenderers();
        }
        videoInputUnconnected = xcard && SUCCEEDED(hr) && !XcardPinConnected(L"Video In");
        // Read before ConnectPendingPcmPins gets to work on the list, because the decision below
        // needs to know whether pins had been waiting.
        const bool pcmPending = !pendingPcmPins_.empty();
        if (SUCCEEDED(hr) && !Aborted())
            ConnectPendingPcmPins(videoInputUnconnected);
        if (videoInputUnconnected && !Aborted() && (pcmPending || !XcardPinConnected(L"Audio In")))
            hr = BuildXcardPicturePath();
        // A renderer that no sound reached is taken out again, and clearing the flag makes
        // *audioOut report no audio.
        if (audioRendererAdded_ && audioRenderer_) {
            ComPtr<IPin> input;
            if (SUCCEEDED(graph::FindInputPin(audioRenderer_.Get(), false, input))
                && !graph::IsConnected(input.Get())) {
                graphBuilder_->RemoveFilter(audioRenderer_.Get());
                audioRendererAdded_ = false;
            }
        }
    } catch (...) {
        hr = E_UNEXPECTED;
        GetTraceLog().Error(hr, L"One of the filters crashed");
    }
    ComPtr<IGraphConfig> config;
    if (SUCCEEDED(graphBuilder_.As(&config))) {
        ComPtr<IEnumFilters> cached;
        // The filters are gathered first and removed afterwards, so the cache does not change
        // under its own enumerator. This runs after failures and aborts too.
        std::vector<ComPtr<IBaseFilter>> leftovers;
        if (SUCCEEDED(config->EnumCacheFilter(cached.GetAddressOf()))) {
            ComPtr<IBaseFilter> filter;
            while (cached->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK)
                leftovers.push_back(filter);
        }
        for (const auto& filter : leftovers)
            config->RemoveFilterFromCache(filter.Get());
    }
    // The card decodes the video itself: its TV picture gets the item's subtitles.
    if (xcard && SUCCEEDED(hr) && !Aborted() && hardwareDecoding_ && frameTime_ != 0 && !videoInputUnconnected)
        host_->StartSubtitles(path.c_str(), static_cast<std::int64_t>(frameTime_));
    preferredFilters_.clear();
    pendingPcmPins_.clear();
    const bool succeeded = SUCCEEDED(hr) && !Aborted();
    if (succeeded && videoRendererAdded_ && audioRendererAdded_ && audioRenderer_)
        SendRendererQualityToQc();
    if (SUCCEEDED(hr))
        GetVideoWindow(noVideoOnXcard);
    if (succeeded && !OwnRenderers()) {
        if (!isUrl && !xcard)
            AddSideCarSubtitles(path);
        // The streams are gathered before a preferred one is picked, and each choice is stored in
        // its member before the matching Apply call, which takes no argument.
        CollectStreams();
        currentAudioStream_ = PreferredAudioStream();
        ApplyAudioStream();
        currentSubtitleStream_ = PreferredSubtitleStream();
        ApplySubtitleStream();
    }
    if (succeeded) {
        // The host can still refuse here: a failure in hr keeps the graph from being run below.
        hr = host_->OnVideoFormatKnown(videoInputUnconnected);
        host_->ApplyEqualizer();
    }
    if (!OwnRenderers() && SUCCEEDED(hr) && !Aborted()) {
        // The start position is honoured only for a local item with a real picture and no recorded
        // failure. It has to come before Run, so that playback begins at the new position.
        if (failures_.empty() && videoRendererAdded_ && !noVideoOnXcard && !videoInputUnconnected && !isUrl
            && startPosition != 0)
            SeekToStart(startPosition);
        RefreshVideoAspect();
        AnnounceOverlayMixer();
        hr = mediaControl_->Run();
    }
    if (SUCCEEDED(hr) && !Aborted()) {
        // An added renderer is not enough: with output kind 2 the picture must also have come from
        // the item and reached the card.
        const bool hasVideo = videoRendererAdded_ && !noVideoOnXcard && !videoInputUnconnected;
        if (hasVideoOut)
            *hasVideoOut = hasVideo;
        if (audioOut)
            *audioOut = audioRendererAdded_;
        hr = host_->OnXcardOutputReset(hasVideo);
        if (!OwnRenderers())
            CollectFiltersWithPropertyPages();
    }
    return hr;
}

// Seeks to the resume position and waits briefly for a source that is slow to follow. Nothing is
// reported back: a short remainder or an unknown duration simply leaves the graph at its start.
void MediaGraph::SeekToStart(std::int64_t start)
{
    // Both limits are in 100 ns units: 300 seconds and half a second. With a duration of 14
    // minutes (8400000000) and a start at 10 minutes (6000000000), 2400000000 remain, which is
    // below the limit, so the item plays from the beginning.
    constexpr std::int64_t kMinimumLeft = 3000000000;
    constexpr std::int64_t kCloseEnough = 5000000;
    mediaSeeking_->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    LONGLONG duration = 0;
    if (FAILED(mediaSeeking_->GetDuration(&duration)) || duration - start <= kMinimumLeft)
        return;
    const DWORD flags = AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame;
    LONGLONG position = start;
    mediaSeeking_->SetPositions(&position, flags, nullptr, AM_SEEKING_NoPositioning);
    LONGLONG current = 0;
    mediaSeeking_->GetCurrentPosition(&current);
    // At most five rounds of two 50 ms pauses, so about half a second of waiting. A position up to
    // half a second early counts as arrived; after the last round any position is accepted.
    for (int retry = 0; retry < 5 && current < start - kCloseEnough && !Aborted(); ++retry) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        position = start;
        mediaSeeking_->SetPositions(&position, flags, nullptr, AM_SEEKING_NoPositioning);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        mediaSeeking_->GetCurrentPosition(&current);
    }
    // The host is given the requested start, not the position reached, which may differ because
    // the seek goes to a key frame.
    host_->SetResumeStart(start);
}

void MediaGraph::AnnounceOverlayMixer()
{
    if (rendererHook_ && overlayMixer_)
        rendererHook_->AnnounceOverlayMixer(overlayMixer_.Get());
}

// Takes out a video renderer that was added but never got a picture, then clears the members that
// refer to it. Output kinds other than 0, 1 and 512 have nothing to remove here.
void MediaGraph::RemoveUnconnectedRenderers()
{
    const int kind = OutputKind();
    IBaseFilter* renderer = kind == 1 ? vmr9Renderer_.Get()
        : kind == 512                 ? internalVideoRenderer_.Get()
        : kind == 0                   ? overlayMixer_.Get()
                                      : nullptr;
    ComPtr<IPin> input;
    if (!renderer || FAILED(graph::FindInputPin(renderer, false, input)) || graph::IsConnected(input.Get()))
        return;
    // The graph has not run yet: the presenter may let the renderer go.
    if (kind == 1)
        DetachVmr9Renderer();
    else if (kind == 0 && rendererHook_)
        rendererHook_->RenderersGone();
    graphBuilder_->RemoveFilter(renderer);
    // AddVideoRenderer creates the mixer and the renderer behind it as a pair, so they leave as a
    // pair.
    if (kind == 0) {
        if (videoRenderer_)
            graphBuilder_->RemoveFilter(videoRenderer_.Get());
        overlayMixer_.Reset();
        videoRenderer_.Reset();
    }
    if (kind == 1)
        vmr9Renderer_.Reset();
    if (kind != 512) {
        qcFilter_.Reset();
        qcPartner_.Reset();
    }
    // From here on Render reports no video, skips the seek to the start position and leaves the
    // video window alone.
    videoRendererAdded_ = false;
}
