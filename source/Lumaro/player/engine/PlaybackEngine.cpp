// The engine's construction, the stop wrapper, the queries answered on the caller's
// thread and the operations the command handlers and the host faces share: the event
// queue, the stop of what plays, the pause and the close of the side graph.
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "Lumaro/player/PlayerEvents.h"
#include "Lumaro/player/engine/MovieEngine.h"

#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/player/engine/CdPlayer.h"
#include "Lumaro/player/engine/DvdEngine.h"
#include "Lumaro/player/engine/EnginePlayer.h"
#include "Lumaro/player/engine/VcdNavigator.h"
#include "Lumaro/settings/MainSettings.h"
#include "platform/window/Messages.h"

namespace {

bool HasWrittenBytes(IStream* stream)
{
    const LARGE_INTEGER none{};
    ULARGE_INTEGER position{};
    return SUCCEEDED(stream->Seek(none, STREAM_SEEK_CUR, &position)) && position.QuadPart > 0;
}

} // namespace

PlaybackEngine::PlaybackEngine(EnginePlayer* player)
        : player_(player),
          primaryGraph_(std::make_unique<MediaGraph>(&graphHost_, WM_APP + 2, false)),
          activeGraph_(primaryGraph_.get()),
          secondaryGraph_(std::make_unique<MediaGraph>(&graphHost_, WM_APP + 3, true))
{
    primaryGraph_->SetRendererHook(&primaryRendererHook_);
    secondaryGraph_->SetRendererHook(&secondaryRendererHook_);
}

PlaybackEngine::~PlaybackEngine()
{
    // The owner stops the threads first; a graph still open goes down here.
    JoinWarmUp();
    secondaryGraph_->Close();
    primaryGraph_->Close();
    subtitleOverlay_.Stop();
}

void PlaybackEngine::Attach(IFullScreenFrame* frame, HWND frameWindow)
{
    frame_ = frame;
    videoWindow_ = frameWindow;
    // The movie engine tells the end of a movie to the same window as the graph.
    movieEngine_ = std::make_unique<MovieEngine>(frameWindow);
    quickTime_ = movieEngine_.get();
}

LONG PlaybackEngine::Stop(int reopen, int fullStop)
{
    if (WouldWaitForOpen()) {
        AbortLoading();
        return 0;
    }
    const LONG result = SendCommand(ecStop, reopen, fullStop);
    player_->StoreStopPosition(stopPosition_, mediaKind_ == emkDvd ? stopState_.Get() : nullptr);
    return result;
}

BOOL PlaybackEngine::IsScreenFree()
{
    if (displayMethod_ == osmXcard)
        return stopped_ != 0;
    if (stopped_ || mediaKind_ == emkAudioCd)
        return 1;
    return mediaKind_ == emkFile && !hasVideo_;
}

bool PlaybackEngine::IsPlayingPaused()
{
    if (mediaKind_ == emkDvd && !stopped_ && currentDvd_ != nullptr)
        return currentDvd_->IsPaused() != 0;
    return activeGraph_->IsPaused();
}

BOOL PlaybackEngine::IsUiSoundAllowed()
{
    if (hasAudio_ && !IsPlayingPaused())
        return 0;
    return Settings::MainProcessRecord().mute == 0;
}

BOOL PlaybackEngine::IsContinuouslySeekable()
{
    return activeGraph_->IsSeekable();
}

std::int64_t PlaybackEngine::CurrentItemPosition()
{
    return ItemPosition();
}

std::int64_t PlaybackEngine::GetPosition()
{
    if (mediaKind_ == emkDvd && !stopped_ && currentDvd_ != nullptr) {
        std::int64_t position = 0;
        std::int64_t duration = 0;
        currentDvd_->GetTimes(&position, &duration);
        return position;
    }
    return CurrentItemPosition();
}

void PlaybackEngine::GetVideoSize(long* width, long* height)
{
    *width = 0;
    *height = 0;
    if (pendingRequest_ != nullptr || stopped_ || quickTimeActive_)
        return;
    activeGraph_->GetPictureSize(width, height);
}

void PlaybackEngine::QueueEvent(const wchar_t* name)
{
    if (!loopEnded_)
        eventQueue_.emplace_back(name);
}

void PlaybackEngine::StopPlayback(int tearDownXcard, int reopen, int fullStop)
{
    const bool stoppedSomething = !stopped_;
    if (!stopped_) {
        stopped_ = 1;
        switch (mediaKind_) {
        case emkVideoCd:
            if (vcd_ != nullptr)
                vcd_->Stop();
            // The navigator's items play in the active graph, which stops with it.
            activeGraph_->Close();
            break;
        case emkAudioCd:
            // The CD player tells the stop (no track number, the position, "player.stop");
            // its tracks play in the active graph, which stops with it and lets the drive go.
            if (cd_ != nullptr)
                cd_->Stop();
            activeGraph_->Close();
            break;
        case emkDvd:
            stopState_.Reset();
            if (currentDvd_ != nullptr && SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, stopState_.GetAddressOf()))) {
                currentDvd_->SaveState(stopState_.Get());
                // A disc that never opened (a start that only asked how to start, a
                // failed open) saves nothing; handing over that empty state would
                // replace the place saved before.
                if (!HasWrittenBytes(stopState_.Get()))
                    stopState_.Reset();
                currentDvd_->Close();
            }
            // The DVD engine drove the card: a decoder object made and let go again
            // hands it back to the decoder.
            if (displayMethod_ == osmXcard) {
                primaryGraph_->CreateXcardDecoderObject();
                primaryGraph_->ReleaseXcardDecoder();
            }
            QueueEvent(PlayerEvent::kStop);
            QueueEvent(PlayerEvent::kNoNum);
            break;
        default:
            stopPosition_ = 0;
            if (QuickTimePlays()) {
                quickTime_->Stop();
                quickTime_->GetPosition(&stopPosition_);
                quickTime_->Close();
            } else {
                activeGraph_->CloseAndGetPosition(&stopPosition_);
            }
            QueueEvent(PlayerEvent::kStop);
            QueueEvent(PlayerEvent::kNoNum);
            break;
        }
    }
    subtitleOverlay_.Stop();
    zoomMode_ = 0;
    zoomFactor_ = 1.0f;
    videoPosX_ = 0;
    videoPosY_ = 0;
    hasVideo_ = 0;
    hasAudio_ = 0;
    // On the Xcard the primary graph holds the card's decoder: a teardown closes it, else
    // what stopped gives way to the graph that feeds the TV while nothing plays.
    if (displayMethod_ == osmXcard) {
        if (tearDownXcard)
            primaryGraph_->Close();
        else if (stoppedSomething && reopen)
            primaryGraph_->Reopen();
    }
    if (fullStop)
        QueueEvent(PlayerEvent::kFullStop);
}

void PlaybackEngine::PauseGraph()
{
    if (QuickTimePlays())
        quickTime_->Pause();
    else if (!activeGraph_->Pause())
        return;
    ApplyVolume();
    QueueEvent(PlayerEvent::kPause);
}

void PlaybackEngine::CloseSideGraph()
{
    if (!sideGraphInUse_)
        return;
    if (displayMethod_ == osmXcard)
        primaryGraph_->Close();
    else
        secondaryGraph_->Close();
    sideGraphInUse_ = 0;
}
