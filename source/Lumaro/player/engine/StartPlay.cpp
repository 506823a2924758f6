// The road from a play request to a playing item on the caller's thread: the resets,
// the loading indicator, the open handed to the engine thread while this thread keeps
// its messages flowing, the failure record and the start events. Also the handlers of
// the graphs' notifications, which decide what follows the end of a stream, and stop
// playback with a failure when a filter aborts it.
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/player/PlayerEvents.h"
#include "Lumaro/player/disc/DiscId.h"
#include "Lumaro/player/engine/CdPlayer.h"
#include "Lumaro/player/engine/EnginePlayer.h"
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "Lumaro/player/engine/VcdNavigator.h"
#include "common/TraceLog.h"
#include "idl/FullScreenFrameInterface.h"
#include "platform/devices/cd/CdAccess.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Types.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"

namespace {

// The graph's own event: the network source ran short of data.
constexpr LONG kNotEnoughDataEvent = 0x8001;
// The failure record's type for a failure no other type describes.
constexpr int kOtherFailure = 8;
// ERROR_SHARING_VIOLATION as an HRESULT: the file is in use.
constexpr HRESULT kSharingViolation = static_cast<HRESULT>(0x80070020);

void FireThrough(IFullScreenFrame* frame, const wchar_t* name)
{
    if (frame != nullptr)
        frame->FireEvent(name);
}

int MediaKindOf(int requestType, int current)
{
    switch (requestType) {
    case prtDvd:
        return emkDvd;
    case prtVideoCd:
        return emkVideoCd;
    case prtAudioCd:
        return emkAudioCd;
    case prtContinuation:
        return current;
    default:
        return emkFile;
    }
}

} // namespace

HRESULT PlaybackEngine::StartPlay(PlayRequest* request, IFullScreenFrame* frame)
{
    lastDvdTitle_ = -1;
    lastDvdChapter_ = -1;
    requestToken_ = request->token;
    mediaKind_ = MediaKindOf(request->type, mediaKind_);
    {
        CriticalSectionLock hold(gotoLock_);
        gotoTitleChapter_.clear();
        gotoTime_.clear();
    }
    player_->SetRepeatSingle(false);
    stopped_ = 0;
    if (request->type != prtContinuation) {
        discId_.clear();
        discKnown_ = 0;
    }

    pendingRequest_ = request;
    abortRequested_ = 0;
    hasVideo_ = 0;
    hasAudio_ = 0;
    failure_ = PlaybackFailure{0, {}, {}, 0};
    // The graph keeps no other kinds of record.
    for (int type = 1; type <= 8; ++type)
        activeGraph_->RemoveFailureRecord(type);
    ClearQueued();
    FireThrough(frame, PlayerEvent::kPrePlay);

    const LONG visible = request->type == prtContinuation || displayMethod_ == osmVMR9 ? 0 : 1;
    if (frame != nullptr)
        frame->BeginBusy(&loadingAbort_, visible);

    bool skipped = false;
    if (request->type != prtContinuation) {
        player_->ReadCurrentItemData();
        if (request->mode != 1 && request->mode != 2)
            request->mode = player_->DefaultPlayMode();
        if (request->type == prtItem) {
            request->startPosition = static_cast<std::int64_t>(player_->PendingStartSeconds()) * UNITS;
        } else if (request->type == prtDvd) {
            if (request->dvdStartMethod == 2) {
                request->dvdState.Reset();
                player_->GetSavedDvdState(request->dvdState.GetAddressOf());
            } else if (request->dvdStartMethod == 0) {
                ComPtr<IStream> saved;
                if (player_->GetSavedDvdState(saved.GetAddressOf())) {
                    FireThrough(frame, PlayerEvent::kSelectStartMethod);
                    skipped = true;
                }
            }
        }
    }
    if (!skipped) {
        resumeStart_ = 0;
        previousWindowMs_ = 10000;
    }

    bool quit = false;
    int quitCode = 0;
    if (!skipped && !abortRequested_) {
        HANDLE ownEvent = nullptr;
        if (request->doneEvent == nullptr)
            request->doneEvent = ownEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (window_ == nullptr) {
            // The engine thread has ended (the player was shut down while this start
            // delivered messages): no open can come, and a post without a window would
            // reach this thread's own queue, so the wait below would never end.
            request->result = E_FAIL;
            stopped_ = 1;
        } else if (request->doneEvent == nullptr || !PostMessageW(window_, WM_APP + ecOpenRequest, 0, 0)) {
            request->result = E_FAIL;
        } else {
            opening_ = true;
            for (;;) {
                const DWORD wake = MsgWaitForMultipleObjects(1, &request->doneEvent, FALSE, INFINITE, QS_ALLINPUT);
                if (wake == WAIT_OBJECT_0)
                    break;
                if (wake != WAIT_OBJECT_0 + 1) {
                    // The queue is gone: the open still ends and signals.
                    WaitForSingleObject(request->doneEvent, INFINITE);
                    break;
                }
                MSG message;
                while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                    if (message.message == WM_QUIT) {
                        abortRequested_ = 1;
                        quit = true;
                        quitCode = static_cast<int>(message.wParam);
                        continue;
                    }
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
            }
            opening_ = false;
            if (quit)
                PostQuitMessage(quitCode);
        }
        if (ownEvent != nullptr) {
            CloseHandle(ownEvent);
            request->doneEvent = nullptr;
        }
    }

    if (frame != nullptr)
        frame->EndBusy(visible);

    const bool aborted = abortRequested_ != 0;
    HRESULT result = request->result;
    if (skipped || aborted || FAILED(result)) {
        // What the open queued ("player.dvdregionerror") reaches the pages before the
        // stop's own events.
        const std::vector<std::wstring> opened = eventQueue_;
        for (const std::wstring& name : opened)
            FireThrough(frame, name.c_str());
        Stop(1, 1);
    }
    if (!skipped && !aborted && !quickTimeActive_) {
        if (SUCCEEDED(result) || result == kSharingViolation)
            activeGraph_->RemoveFailureRecord(1);
        if (request->hasVideo)
            activeGraph_->RemoveFailureRecord(3);
        if (request->hasAudio)
            activeGraph_->RemoveFailureRecord(2);
        if (request->hasVideo || request->hasAudio)
            activeGraph_->RemoveFailureRecord(8);
        // An online item that did not resolve, or an address refused before the open,
        // keeps the engine's own record: the graph opened nothing.
        if (failure_.type == 0)
            activeGraph_->GetFailure(&failure_);
        if (failure_.type == 4 && SUCCEEDED(result))
            result = E_FAIL;
    }
    if (skipped || aborted) {
        result = S_OK;
        failure_ = PlaybackFailure{0, {}, {}, 0};
    }
    request->result = result;
    abortRequested_ = 0;
    pendingRequest_ = nullptr;

    // The disc that started is looked up in the library, which gives its parts' items.
    if (!skipped && !aborted && SUCCEEDED(result)) {
        if (request->type == prtDvd) {
            discId_ = ::DiscId::ComputeDvdId(WideToUtf8(request->path));
            discKnown_ = !discId_.empty() && player_->LookUpDvd(request->path, discId_) ? 1 : 0;
        } else if (request->type == prtAudioCd) {
            discId_ = ::DiscId::FormatCdId(CdDrivePath(WideToUtf8(request->path)));
            discKnown_ = !discId_.empty() && player_->LookUpCd(request->path, discId_) ? 1 : 0;
        }
    }

    if (FAILED(result) || !failure_.name.empty()) {
        FireThrough(frame, PlayerEvent::kPlaybackFailure);
    } else if (!skipped && !aborted) {
        ClearQueued();
        switch (request->type) {
        case prtDvd:
            hasVideo_ = 1;
            hasAudio_ = 1;
            FireThrough(frame, PlayerEvent::kEnterDvd);
            FireThrough(frame, PlayerEvent::kStartPlayVideo);
            break;
        case prtVideoCd:
            hasVideo_ = 1;
            hasAudio_ = 1;
            FireThrough(frame, PlayerEvent::kEnterPbc);
            FireThrough(frame, PlayerEvent::kStartPlayVideo);
            // The first list's item plays as a continuation once its events are fired.
            if (vcd_ != nullptr && vcd_->Start())
                DeliverQueued();
            break;
        case prtAudioCd:
            hasAudio_ = 1;
            FireThrough(frame, PlayerEvent::kEnterCd);
            FireThrough(frame, PlayerEvent::kStartPlayAudio);
            // The player asks for its first track, which starts here.
            if (cd_ != nullptr) {
                cd_->PlayFrom(request->cdTrack);
                if (deferredPending_ != 0 || !eventQueue_.empty())
                    DeliverQueued();
            }
            break;
        default:
            hasAudio_ = request->hasAudio ? 1 : 0;
            if (request->hasVideo) {
                hasVideo_ = 1;
                FireThrough(frame, PlayerEvent::kStartPlayVideo);
            } else {
                FireThrough(frame, PlayerEvent::kStartPlayAudio);
            }
            break;
        }
    }
    if (!opening_)
        SendDriveChangesOfOpen();
    return request->result;
}

void PlaybackEngine::EndOfItem()
{
    if (player_->IsRepeatSingle())
        SendCommand(ecRestartItem);
    else if (mediaKind_ == emkPlaylist)
        player_->AdvanceQueue();
    else
        SendCommand(ecStepVcdList);
}

void PlaybackEngine::OnGraphNotify(bool fromQuickTime, IFullScreenFrame* frame)
{
    // The graph-based DVD engine takes its own events.
    if (mediaKind_ == emkDvd && displayMethod_ != osmXcard) {
        dvdEngines_.DirectShow().ProcessEvents(frame);
        return;
    }
    if (fromQuickTime) {
        if (quickTimeActive_ && !stopped_) {
            FireThrough(frame, PlayerEvent::kStop);
            EndOfItem();
        }
        return;
    }
    if (quickTimeActive_)
        return;
    LONG code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    while (primaryGraph_->GetEvent(&code, &param1, &param2)) {
        primaryGraph_->FreeEventParams(code, param1, param2);
        if (code == EC_COMPLETE || code == EC_USERABORT) {
            if (sideGraphInUse_ && displayMethod_ == osmXcard) {
                SendCommand(ecRestartActiveGraph);
            } else if (!stopped_) {
                FireThrough(frame, PlayerEvent::kStop);
                EndOfItem();
            }
            return;
        }
        if (code == EC_ERRORABORT) {
            // A filter gave up mid-stream: playback ends with the error, whatever the
            // renderers report of the stream's end.
            if (!stopped_) {
                const auto error = static_cast<HRESULT>(param1);
                GetTraceLog().Error(error, L"Playback aborted by a filter");
                Stop(1, 1);
                failure_ = PlaybackFailure{kOtherFailure, {}, {}, error};
                FireThrough(frame, PlayerEvent::kPlaybackFailure);
            }
            return;
        }
        if (code == kNotEnoughDataEvent)
            FireThrough(frame, PlayerEvent::kNotEnoughData);
    }
}

void PlaybackEngine::OnSecondaryGraphNotify()
{
    LONG code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    while (secondaryGraph_->GetEvent(&code, &param1, &param2)) {
        secondaryGraph_->FreeEventParams(code, param1, param2);
        if (code == EC_COMPLETE || code == EC_USERABORT) {
            SendCommand(ecRestartSecondGraph);
            return;
        }
    }
}
