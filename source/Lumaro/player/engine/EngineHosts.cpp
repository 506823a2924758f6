// The engine's six host faces: what its media graphs, DVD engines, video CD navigator,
// CD player and the frame's loading indicator call back into it.
#include "Lumaro/player/engine/EngineHosts.h"

#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/player/PlayerEvents.h"
#include "Lumaro/player/engine/EnginePlayer.h"
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "common/TraceLog.h"
#include "idl/FullScreenFrameInterface.h"
#include "platform/dshow/installed/SubtitleInterfaces.h"

namespace {

// Subtitle filters a disc's own subpictures replace.
constexpr GUID kDiscSubtitleFilters[] = {
    MakeGuid("D3CD7858-971A-4838-ACEC-40CA5D529DC8"),
    MakeGuid("93A22E7A-5091-45EF-BA61-6DA26156A5D0"),
    MakeGuid("9852A670-F845-491B-9BE6-EBD841B8A613"),
};

// The high half is widened to unsigned 64 bits before the shift, because shifting a 32-bit DWORD
// by 32 is undefined, and low joins it without sign extension. With low 0x80000000 and high 1 the
// result is 0x180000000, or 6442450944, about 644 seconds in 100-ns units.
std::int64_t JoinHalves(DWORD low, DWORD high)
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

} // namespace

int EngineGraphHost::IsAbortRequested()
{
    return engine_->abortRequested_;
}

int EngineGraphHost::GetOutputKind()
{
    return engine_->displayMethod_;
}

void EngineGraphHost::StartSubtitles(const wchar_t* path, std::int64_t frameTime)
{
    if ((engine_->mediaKind_ != 0 && engine_->mediaKind_ != 1) || engine_->frame_ == nullptr)
        return;
    // The subtitler draws into the TV picture the frame keeps for the Xcard output.
    DWORD* picture = nullptr;
    LONG width = 0;
    LONG height = 0;
    if (FAILED(engine_->frame_->GetXcardFrame(&picture, &width, &height)) || picture == nullptr)
        return;
    // A null path reaches the overlay as an empty string. The build comes before the language
    // count because the filter that is asked for the count is taken from the overlay.
    engine_->subtitleOverlay_.Build(this, picture, path != nullptr ? path : L"", width, height, frameTime, false);
    GetTraceLog().Info(L"Start hardware subtitler");
    int count = 0;
    ComPtr<IUnknown> filter;
    GetSubtitleFilter(filter.GetAddressOf());
    // The cast holds only because GetSubtitleFilter queries for ISubtitleLanguages::Iid, so the
    // IUnknown pointer it returns is that interface. Querying another interface there would break
    // this call.
    if (filter)
        static_cast<ISubtitleLanguages*>(filter.Get())->GetLanguageCount(&count);
    // The count keeps its initial 0 when the overlay has no filter or the filter lacks the
    // interface, so these cases stop the overlay just as an empty language list does.
    if (count == 0) {
        engine_->subtitleOverlay_.Stop();
        GetTraceLog().Info(L"Stop hardware subtitler, because there is no subtitle files.");
    }
}

void EngineGraphHost::ApplyXcardAudioMode()
{
    engine_->ApplyXcardAudioMode();
}

void EngineGraphHost::SetVolume()
{
    engine_->ApplyVolume();
}

void EngineGraphHost::ApplyAudioChannel()
{
    engine_->ApplyAudioChannel();
}

HRESULT EngineGraphHost::OnVideoFormatKnown(bool isPicture)
{
    if (isPicture) {
        // Source 0 marks a still picture: RecomputePictureGeometry then skips the overscan
        // fractions and leaves fitPicture false.
        engine_->PushXcardPicture();
        engine_->xcardAspectSource_ = 0;
    } else {
        // Source 1 means the aspect is still to be found and 2 that xcardAspect_ holds it. If the
        // ratio is not available yet, the value stays 1 and the next RecomputePictureGeometry that
        // gets as far as the aspect asks again.
        engine_->xcardAspectSource_ = 1;
        float ratio = 0;
        if (engine_->GetAutoAspectRatio(&ratio)) {
            engine_->xcardAspect_ = ratio;
            engine_->xcardAspectSource_ = 2;
            engine_->RecomputePictureGeometry();
        }
    }
    engine_->ApplyXcardAudioMode();
    return S_OK;
}

HRESULT EngineGraphHost::OnXcardOutputReset(bool notifyFrame)
{
    engine_->ApplyXcardSettings();
    engine_->ApplyVolume();
    engine_->ApplyAudioChannel();
    // The frame re-initialises the TV picture it keeps for the Xcard.
    if (notifyFrame && engine_->displayMethod_ == osmXcard && engine_->frame_)
        engine_->frame_->InitXcardOutput();
    return S_OK;
}

void EngineGraphHost::Pause()
{
    engine_->PauseGraph();
}

void EngineGraphHost::GetTvFrameSize(int forPicture, long* width, long* height)
{
    engine_->GetTvFrameSize(forPicture, width, height);
}

// On success the caller owns a reference, added by QueryInterface, and must release it. Without a
// subtitle filter the result stays null.
void EngineGraphHost::GetSubtitleFilter(IUnknown** filter)
{
    *filter = nullptr;
    const ComPtr<IBaseFilter> subtitle = engine_->subtitleOverlay_.SubtitleFilter();
    if (subtitle)
        subtitle->QueryInterface(ISubtitleLanguages::Iid, reinterpret_cast<void**>(filter));
}

int EngineGraphHost::ShouldSkipFilter(int flag1, int flag2, REFGUID clsid, REFGUID secondId)
{
    // A second id other than GUID_NULL keeps the filter, whatever its class, the flags or the
    // media kind.
    if (secondId != GUID_NULL)
        return 0;
    bool subtitleFilter = false;
    for (const GUID& known : kDiscSubtitleFilters)
        subtitleFilter = subtitleFilter || clsid == known;
    if (!subtitleFilter)
        return 0;
    const int kind = engine_->mediaKind_;
    // The whole chain of alternatives is the condition of the conditional operator. A listed
    // filter is skipped on a DVD or video CD even with both flags 0; for any other kind, flags 0
    // and 0 give 0, while 0 and 1 give 1.
    return kind == emkVideoCd || kind == emkDvd || flag1 != 0 || flag2 != 0 ? 1 : 0;
}

void EngineGraphHost::CloseSideGraph()
{
    engine_->CloseSideGraph();
}

HRESULT EngineGraphHost::Stop(int tearDownXcard, int reopen, int fullStop)
{
    engine_->StopPlayback(tearDownXcard, reopen, fullStop);
    return S_OK;
}

float EngineGraphHost::GetUserAspectRatio()
{
    return engine_->player_->UserAspectRatio();
}

FilterPrefs* EngineGraphHost::GetFilterPrefs()
{
    // The graph host and the DVD graph services hand out the same engine member, so callers share
    // one set of preferences and must not delete it.
    return &engine_->filterPrefs_;
}

void EngineGraphHost::SetResumeStart(std::int64_t position)
{
    engine_->resumeStart_ = position;
}

void EngineGraphHost::ApplyEqualizer()
{
    engine_->ApplyEqualizer();
}

REFERENCE_TIME EngineGraphHost::GetPosition()
{
    return engine_->GetPosition();
}

HRESULT EngineDvdGraphServices::CreateGraph(IGraphBuilder** builder)
{
    const HRESULT hr = engine_->primaryGraph_->CreateGraph();
    if (SUCCEEDED(hr) && builder != nullptr) {
        *builder = engine_->primaryGraph_->Builder();
        // The caller gets a reference of its own to release, separate from the graph's. When
        // creation fails, the caller's pointer is left as it was.
        if (*builder != nullptr)
            (*builder)->AddRef();
    }
    return hr;
}

HRESULT EngineDvdGraphServices::BuildDvdGraph(IBaseFilter* navigator)
{
    return engine_->primaryGraph_->BuildDvdGraph(navigator);
}

void EngineDvdGraphServices::RefreshVideoAspect()
{
    engine_->primaryGraph_->RefreshVideoAspect();
}

void EngineDvdGraphServices::QueryVideoWindow()
{
    // Creating over an existing graph queries its interfaces again.
    if (engine_->primaryGraph_->Builder() != nullptr)
        engine_->primaryGraph_->CreateGraph();
}

void EngineDvdGraphServices::AttachVideo()
{
    engine_->primaryGraph_->CollectFiltersWithPropertyPages();
}

void EngineDvdGraphServices::StopAll()
{
    engine_->Stop(1, 1);
}

int EngineDvdGraphServices::IsAbortRequested()
{
    return engine_->abortRequested_;
}

void EngineDvdGraphServices::CloseGraph()
{
    engine_->primaryGraph_->Close();
}

FilterPrefs* EngineDvdGraphServices::GetFilterPrefs()
{
    return &engine_->filterPrefs_;
}

void EngineDvdHost::PauseStateChanged()
{
    engine_->ApplyVolume();
    // The event is chosen from the state at this moment, so the DVD engine must have changed its
    // state before it calls.
    engine_->QueueEvent(engine_->IsPlayingPaused() ? PlayerEvent::kPause : PlayerEvent::kResume);
}

std::vector<Drive> EngineDvdHost::Drives()
{
    return engine_->player_->Drives();
}

HRESULT EngineVcdHost::PlayPath(const wchar_t* path, DWORD startLow, DWORD startHigh)
{
    // Nothing is opened here: S_OK says only that the request was recorded.
    // EngineCdHost::PlayIndex writes the same deferred fields, so a later request replaces an
    // earlier one that is still waiting.
    engine_->deferredPending_ = 1;
    engine_->deferredByIndex_ = 0;
    engine_->deferredPath_ = path != nullptr ? path : L"";
    engine_->deferredStart_ = JoinHalves(startLow, startHigh);
    return S_OK;
}

void EngineVcdHost::RestartItem()
{
    engine_->RestartItem();
}

void EngineVcdHost::Stopped()
{
    // The position is read before the stop event is queued, so it is already stored when that
    // event is handled.
    engine_->stopPosition_ = engine_->CurrentItemPosition();
    engine_->QueueEvent(PlayerEvent::kStop);
}

void EngineVcdHost::StopAll()
{
    // In the order EngineGraphHost::Stop passes them, the arguments leave the Xcard up, set reopen
    // and ask for a full stop.
    engine_->StopPlayback(0, 1, 1);
}

void EngineVcdHost::NoNumber()
{
    engine_->QueueEvent(PlayerEvent::kNoNum);
}

HRESULT EngineCdHost::PlayIndex(int index, DWORD startLow, DWORD startHigh)
{
    engine_->deferredPending_ = 1;
    // This flag tells an index request from a path request. deferredPath_ is not cleared and may
    // still hold the path of an earlier PlayPath.
    engine_->deferredByIndex_ = 1;
    engine_->deferredIndex_ = index;
    engine_->deferredStart_ = JoinHalves(startLow, startHigh);
    return S_OK;
}

void EngineCdHost::Stopped()
{
    engine_->stopPosition_ = engine_->CurrentItemPosition();
    engine_->QueueEvent(PlayerEvent::kStop);
}

void EngineCdHost::StopAll()
{
    engine_->StopPlayback(0, 1, 1);
}

void EngineCdHost::NoNumber()
{
    engine_->QueueEvent(PlayerEvent::kNoNum);
}

int EngineCdHost::IsRepeatList()
{
    return engine_->player_->IsRepeatList() ? 1 : 0;
}

void EngineLoadingAbort::Abort()
{
    // The flag first: the graph polls it through its host between the steps of its open,
    // and an open that has not reached its source yet loads none. The source that loads
    // gets its own abort. A movie's open loads nothing in the graph, which then does nothing.
    engine_->abortRequested_ = 1;
    // The flag set above also reaches opens outside the graph: OpenRequest's page and playlist
    // fetches check it through OpenCancel, and OpenDvdPath returns S_OK after its open attempt
    // without restoring a chapter or saved state.
    engine_->activeGraph_->AbortLoading();
}
