// The open of a play request on the engine thread (command 0): online pages and
// playlists resolved to what the graph opens, then the route to the DVD engine, the
// video CD navigator, the CD player, the movie engine or the media graph.
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/player/PlayerEvents.h"
#include "Lumaro/player/cd/CdAudioPlayer.h"
#include "Lumaro/player/dvd/DvdEngineSelection.h"
#include "Lumaro/player/dvd/VcdPlaybackControl.h"
#include "Lumaro/player/engine/DvdEngine.h"
#include "Lumaro/player/engine/OnlineRequest.h"
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "Lumaro/player/engine/QtMovieEngine.h"
#include "Lumaro/settings/MainSettings.h"
#include "common/TraceLog.h"
#include "common/UrlScheme.h"
#include "idl/FullScreenFrameInterface.h"
#include "medialib/metadata/tags/Mp4TagReader.h"
#include "platform/com/AsciiCase.h"
#include "platform/fs/CompanionFile.h"
#include "upnp/transport/RemoteAddressDecision.h"

#include <atomic>
#include <cwctype>

namespace {

// The failure record's type for a source that could not be opened.
constexpr int kSourceFailure = 1;
// 300 seconds in 100-ns units.
constexpr std::int64_t kMovieRestartWindow = 3000000000;

// Stops the page and playlist fetches once the open is to be abandoned.
class OpenCancel final : public CancelCheck {
public:
    explicit OpenCancel(const std::atomic<int>& abortRequested) : abortRequested_(abortRequested) {}
    BOOL ShouldStop() override { return abortRequested_ != 0; }

private:
    const std::atomic<int>& abortRequested_;
};

// The disc's "VIDEO_TS.IFO": the path itself when it names that file, else the file
// in the path's "VIDEO_TS" folder, else the file beside the path; names match in any
// case. Empty when none exists.
std::wstring FindIfoPath(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L'/');
    const std::wstring_view fileName =
        slash == std::wstring::npos ? std::wstring_view(path) : std::wstring_view(path).substr(slash + 1);
    std::wstring found;
    if (EqualsIgnoringAsciiCase(fileName, L"VIDEO_TS.IFO")) {
        if (slash != std::wstring::npos && FindCompanionFile(path.substr(0, slash + 1), fileName, found))
            return found;
        return {};
    }
    const std::wstring folder = !path.empty() && path.back() == L'/' ? path : path + L'/';
    if (FindCompanionPath(folder, L"VIDEO_TS/VIDEO_TS.IFO", found) || FindCompanionFile(folder, L"VIDEO_TS.IFO", found))
        return found;
    return {};
}

} // namespace

HRESULT PlaybackEngine::OpenRequest(PlayRequest* request)
{
    if (request->type == prtItem) {
        // Another server's item never opens a local file nor this machine's servers, nor
        // does what its page or playlist resolves to. The log names the refused address;
        // the failure record names the item's own, which is how the pages know the item
        // whose address was refused (a source failure of the graph names a filter's page).
        const std::wstring named = request->path;
        const auto refused = [&](const std::wstring& address) {
            if (!request->remote || IsRemoteAddressUsable(address, L"Player"))
                return false;
            failure_ = PlaybackFailure{kSourceFailure, {}, named, E_ACCESSDENIED};
            return true;
        };
        if (refused(named))
            return E_ACCESSDENIED;
        OpenCancel cancel(abortRequested_);
        if (FAILED(ResolveOnlineRequest(request->mediaClass, &request->path, &cancel))) {
            // The graph keeps the failures of its own opens; this one the engine keeps.
            failure_ = PlaybackFailure{5, {}, {}, 0};
            return E_FAIL;
        }
        if (request->path != named && refused(request->path))
            return E_ACCESSDENIED;
    }
    GetTraceLog().Info(L"----------------------------------------");
    GetTraceLog().Info(request->path.c_str());
    quickTimeActive_ = 0;

    switch (request->type) {
    case prtDvd:
        return OpenDvdPath(request->path, request->dvdChapter, request->dvdOpenParameter, request->dvdState.Get());
    case prtVideoCd:
        return OpenVideoCd(request->path);
    case prtAudioCd:
        return OpenAudioCd(request->path);
    case prtItem:
    case prtContinuation:
        break;
    default:
        return E_INVALIDARG;
    }

    if (!IsNetworkUrl(request->path) && Mp4HasAccountIdAtom(request->path) && quickTime_ != nullptr) {
        quickTimeActive_ = 1;
        return OpenMovie(request);
    }

    int hasAudio = 0;
    int hasVideo = 0;
    // A request by queue index is the CD player's next track.
    const HRESULT hr = activeGraph_->Open(request->path.c_str(), request->mediaClass.c_str(), request->startPosition,
                                          &hasAudio, &hasVideo, request->byIndex, request->mode);
    request->hasAudio = hasAudio != 0;
    request->hasVideo = hasVideo != 0;
    if (SUCCEEDED(hr)) {
        // The graph's notifications (the end of the stream) go to the frame window.
        if (IMediaEventEx* events = activeGraph_->Events(); events != nullptr && videoWindow_ != nullptr)
            events->SetNotifyWindow(reinterpret_cast<OAHWND>(videoWindow_), WM_APP + 2, 0);
        if (!abortRequested_)
            ApplyTranscoderSetting();
    }
    return hr;
}

HRESULT PlaybackEngine::OpenDvdPath(const std::wstring& path, int chapter, int openParameter, IStream* dvdState)
{
    const std::wstring ifoPath = FindIfoPath(path);
    BOOL regionError = FALSE;
    bool opened = false;
    if (!ifoPath.empty()) {
        const Settings::MainRecord& settings = Settings::MainProcessRecord();
        BOOL wide = FALSE;
        if (settings.tvAspect == tvaWide) {
            wide = TRUE;
        } else if (settings.tvAspect == tvaSquarePixel) {
            const float screenAspect = frame_ != nullptr ? frame_->GetAspectRatio() : 1.0f;
            wide = screenAspect >= 1.77f;
        }
        const DvdOpenArguments arguments{videoWindow_, ifoPath, wide, openParameter};
        opened = OpenDvdWithSelection(dvdEngines_.Choice(), displayMethod_, &currentDvd_, arguments, &regionError) != 0;
        if (abortRequested_)
            return S_OK;
    }
    if (!opened) {
        stopped_ = 1;
        ResumeXcard(0, 1);
        if (regionError)
            QueueEvent(PlayerEvent::kDvdRegionError);
        return E_FAIL;
    }
    if (chapter > 0)
        currentDvd_->PlayChapterInTitle(1, chapter);
    else if (dvdState != nullptr)
        currentDvd_->RestoreState(dvdState);
    xcardAspectSource_ = 1;
    float ratio = 0;
    if (GetAutoAspectRatio(&ratio)) {
        xcardAspect_ = ratio;
        xcardAspectSource_ = 2;
        RecomputePictureGeometry();
    }
    ApplyVolume();
    ApplyXcardAudioMode();
    return S_OK;
}

HRESULT PlaybackEngine::OpenAudioCd(const std::wstring& path)
{
    if (!cdPlayer_) {
        cdPlayer_ = std::make_unique<CdAudioPlayer>(&cdHost_);
        cd_ = cdPlayer_.get();
    }
    return cd_->Load(path) > 0 ? S_OK : E_FAIL;
}

HRESULT PlaybackEngine::OpenVideoCd(const std::wstring& path)
{
    if (!videoCdNavigator_)
        videoCdNavigator_ = std::make_unique<VcdPlaybackControl>(&vcdHost_);
    vcd_ = videoCdNavigator_.get();
    return vcd_->Load(path) ? S_OK : E_FAIL;
}

HRESULT PlaybackEngine::OpenMovie(PlayRequest* request)
{
    const HRESULT hr = quickTime_->Open(request->path);
    if (FAILED(hr)) {
        quickTimeActive_ = 0;
        return hr;
    }
    ApplyVolume();
    std::int64_t duration = 0;
    quickTime_->GetDuration(&duration);
    // Within the last five minutes the movie starts over.
    if (request->startPosition >= duration - kMovieRestartWindow) {
        quickTime_->Play(0);
    } else {
        quickTime_->Play(request->startPosition);
        resumeStart_ = request->startPosition;
    }
    request->hasAudio = true;
    request->hasVideo = false;
    ResumeXcard(0, 1);
    return S_OK;
}
