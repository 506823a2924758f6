// Transport commands: resume and pause, the rates, skips and steps, previous and next,
// the restart and its window, the graph's halt and resume, the side graph and the
// bookmark jumps, and a paused picture drawn again.
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/player/PlayerEvents.h"
#include "Lumaro/player/engine/CdPlayer.h"
#include "Lumaro/player/engine/DvdEngine.h"
#include "Lumaro/player/engine/EngineBookmark.h"
#include "Lumaro/player/engine/EnginePlayer.h"
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "Lumaro/player/engine/QtMovieEngine.h"
#include "Lumaro/player/engine/VcdNavigator.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/GraphInterfaces.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/Types.h"

#include <vector>

namespace {

// A backward bookmark press this soon after a bookmark goes one further back.
constexpr std::int64_t kBookmarkBackWindow = 5 * UNITS;

// The bookmark after the position (forward) or before it; null when there is none.
const EngineBookmark* ChooseBookmark(const std::vector<EngineBookmark>& bookmarks, std::int64_t position, bool forward)
{
    // One pass keeps the nearest match so far, so the list needn't be sorted. Both comparisons
    // with the position are strict: a bookmark exactly there is skipped in either direction, and
    // of two with equal times the first in the list wins. The result points into the caller's
    // vector and is valid only while that stays unchanged.
    const EngineBookmark* chosen = nullptr;
    for (const EngineBookmark& bookmark : bookmarks) {
        const std::int64_t time = bookmark.seconds * UNITS;
        // With bookmarks at 10, 40 and 25 seconds and a position of 20, forward first takes 40 and
        // then replaces it with 25, while backward keeps 10.
        if (forward ? time > position && (!chosen || time < chosen->seconds * UNITS)
                    : time < position && (!chosen || time > chosen->seconds * UNITS))
            chosen = &bookmark;
    }
    return chosen;
}

} // namespace

void PlaybackEngine::OnResume(CommandFrame&)
{
    if (DvdPlays()) {
        // Resume has two meanings: a paused item runs again, and one that plays at another speed
        // returns to normal. The pause is tested first.
        if (currentDvd_->IsPaused()) {
            currentDvd_->Run();
            QueueEvent(PlayerEvent::kResume);
        } else if (currentDvd_->GetPlayState() != 1) {
            currentDvd_->PlayNormal();
            ApplyVolume();
            QueueEvent(PlayerEvent::kResume);
        }
    } else if (QuickTimePlays()) {
        if (quickTime_->IsPaused()) {
            quickTime_->Resume();
            ApplyVolume();
            QueueEvent(PlayerEvent::kResume);
        }
    } else if (activeGraph_) {
        if (activeGraph_->IsPaused()) {
            activeGraph_->Run();
            // Has to follow Run, because ApplyVolume treats a paused item as muted.
            ApplyVolume();
            QueueEvent(PlayerEvent::kResume);
        } else if (activeGraph_->ResetPlaybackRate()) {
            QueueEvent(PlayerEvent::kResume);
        }
    }
}

void PlaybackEngine::OnPause(CommandFrame&)
{
    if (!DvdPlays()) {
        PauseGraph();
        return;
    }
    if (currentDvd_->IsPaused())
        return;
    currentDvd_->Pause();
    // A disc can forbid pausing at some points, so the state is read again and the event is queued
    // only if the pause took hold.
    if (currentDvd_->IsPaused())
        QueueEvent(PlayerEvent::kPause);
}

void PlaybackEngine::OnScan(CommandFrame& frame)
{
    const bool forward = frame.inPointer != 0;
    if (DvdPlays()) {
        if (forward)
            currentDvd_->FastForward();
        else
            currentDvd_->PlayBackwards();
        QueueEvent(PlayerEvent::kPlaySpeedChange);
    } else if (!QuickTimePlays() && activeGraph_) {
        int before = 0;
        int after = 0;
        activeGraph_->GetSpeedStatus(&before);
        activeGraph_->StepFastRate(forward);
        activeGraph_->GetSpeedStatus(&after);
        // The speed is compared before and after because a step may change nothing, for example at
        // the end of the range; then no event is queued.
        if (after != before)
            QueueEvent(PlayerEvent::kPlaySpeedChange);
    }
}

void PlaybackEngine::OnSkip(CommandFrame& frame, bool forward)
{
    const int seconds = static_cast<int>(frame.inPointer);
    if (DvdPlays() && seconds > 0) {
        std::int64_t position = 0;
        std::int64_t duration = 0;
        currentDvd_->GetTimes(&position, &duration);
        const std::int64_t offset = seconds * UNITS;
        std::int64_t target = forward ? position + offset : position - offset;
        // Keeps the target at least one second before the end: at 95 of 100 seconds, skipping 10
        // gives 105, which becomes 99.
        if (target >= duration - UNITS)
            target = duration - UNITS;
        // This limit comes second because the one above can itself go negative: a duration of 0
        // yields -1 second. It also catches a skip back past the start.
        if (target < 0)
            target = 0;
        currentDvd_->Seek(target);
    } else if (QuickTimePlays()) {
        if (forward)
            quickTime_->SkipForward(seconds);
        else
            quickTime_->SkipBack(seconds);
    } else if (activeGraph_) {
        if (forward)
            activeGraph_->SkipForward(seconds);
        else
            activeGraph_->SkipBack(seconds);
    }
}

void PlaybackEngine::OnPrevious(CommandFrame&)
{
    if (DvdPlays()) {
        currentDvd_->PreviousChapter();
        // Updates the current title and chapter at once, ahead of the event, instead of leaving it
        // to the next OnTick.
        TrackDvdTitleChapter();
        QueueEvent(PlayerEvent::kDvdPlayPrev);
    } else if (AudioCdPlays()) {
        cd_->Previous();
    } else if (VideoCdPlays()) {
        vcd_->SelectPrevious();
    }
}

void PlaybackEngine::OnNext(CommandFrame&)
{
    if (DvdPlays()) {
        currentDvd_->NextChapter();
        TrackDvdTitleChapter();
        QueueEvent(PlayerEvent::kDvdPlayNext);
    } else if (AudioCdPlays()) {
        cd_->Next();
    } else if (VideoCdPlays()) {
        vcd_->SelectNext();
    }
}

void PlaybackEngine::OnStep(CommandFrame&)
{
    if (stopped_)
        return;
    if (DvdPlays())
        currentDvd_->FrameStep();
    else if (!QuickTimePlays() && activeGraph_)
        activeGraph_->StepFrame();
}

void PlaybackEngine::OnShowCurrentFrame(CommandFrame&)
{
    // Seeking to where the graph already stands makes it deliver the frame again. Only a paused
    // graph needs this, since a running one draws its next frame anyway.
    if (!stopped_ && !DvdPlays() && !QuickTimePlays() && activeGraph_ && activeGraph_->IsPaused())
        activeGraph_->SeekToCurrentPosition();
}

void PlaybackEngine::OnSlow(CommandFrame&)
{
    if (DvdPlays()) {
        currentDvd_->SlowForward();
        QueueEvent(PlayerEvent::kPlaySpeedChange);
    } else if (!QuickTimePlays() && activeGraph_) {
        int before = 0;
        int after = 0;
        activeGraph_->GetSpeedStatus(&before);
        activeGraph_->StepSlowRate();
        activeGraph_->GetSpeedStatus(&after);
        // As in OnScan, a step that leaves the speed alone stays silent.
        if (after != before)
            QueueEvent(PlayerEvent::kPlaySpeedChange);
    }
}

void PlaybackEngine::RestartItem()
{
    if (stopped_)
        return;
    // Read before the restart, which may itself end the pause and hide that there was one.
    const bool wasPaused = IsItemPaused();
    if (DvdPlays())
        currentDvd_->Seek(0);
    else if (QuickTimePlays())
        quickTime_->Restart();
    else if (activeGraph_)
        activeGraph_->RestartAtNormalRate();
    // Tells listeners that the pause is over; an item that was already playing needs no such
    // event.
    if (wasPaused)
        QueueEvent(PlayerEvent::kResume);
}

void PlaybackEngine::OnTakePreviousWindow(CommandFrame& frame)
{
    if (!DvdPlays()) {
        // Anything but a DVD also needs a nonzero resumeStart_, which is used up here. The next
        // request therefore gets 0 unless it has been set again.
        if (resumeStart_ == 0) {
            frame.result = 0;
            return;
        }
        resumeStart_ = 0;
    }
    // The answer is taken before the window is cleared, so one window yields 1 at most once.
    // OnTick closes it as well when its time runs out.
    frame.result = previousWindowMs_ != 0 ? 1 : 0;
    previousWindowMs_ = 0;
}

void PlaybackEngine::OnHaltGraph(CommandFrame& frame)
{
    if (!hasVideo_)
        return;
    // The pause has to be noted before Stop, which replaces that state. The value matches what
    // OnResumeGraph takes in inPointer to pause the graph again.
    if (auto* paused = reinterpret_cast<int*>(frame.inPointer))
        *paused = IsItemPaused() ? 1 : 0;
    if (activeGraph_ && activeGraph_->Control())
        activeGraph_->Control()->Stop();
}

void PlaybackEngine::OnResumeGraph(CommandFrame& frame)
{
    if (!hasVideo_ || !activeGraph_ || !activeGraph_->Control())
        return;
    // The graph is run even if it was paused before the halt; the Pause that follows then leaves
    // it in that state.
    activeGraph_->Control()->Run();
    if (frame.inPointer != 0)
        activeGraph_->Control()->Pause();
}

void PlaybackEngine::OnPlaySideGraph(CommandFrame& frame)
{
    const auto* path = reinterpret_cast<const wchar_t*>(frame.inPointer);
    sideGraphInUse_ = 1;
    // The Xcard shows side items in its one graph; that output is not driven here.
    if (path != nullptr && secondaryGraph_)
        secondaryGraph_->Open(path, L"", 0);
}

void PlaybackEngine::OnSuspend(CommandFrame&)
{
    // The card's decoder object goes too, so that nothing holds the card while the
    // machine sleeps.
    StopPlayback(1, 0, 1);
    primaryGraph_->ReleaseXcardDecoder();
}

void PlaybackEngine::OnPlayBookmark(CommandFrame& frame)
{
    const auto* bookmarks = reinterpret_cast<const std::vector<EngineBookmark>*>(frame.inPointer);
    const bool forward = frame.inValue != 0;
    frame.result = 0;
    if (stopped_ || bookmarks == nullptr)
        return;
    const std::int64_t position = ItemPosition();
    const EngineBookmark* chosen = ChooseBookmark(*bookmarks, position, forward);
    // Without this, pressing back repeatedly would stick at the same bookmark, because playback
    // has moved on a little after each jump. With bookmarks at 20 and 60 seconds and a position of
    // 62, the first choice is 60; as 62 is below 65, a second search from 60 finds 20. At 70
    // seconds, 60 is kept. If nothing lies further back, chosen becomes null and no jump is made.
    if (!forward && chosen && position < chosen->seconds * UNITS + kBookmarkBackWindow)
        chosen = ChooseBookmark(*bookmarks, chosen->seconds * UNITS, false);
    if (!chosen)
        return;
    const std::int64_t target = chosen->seconds * UNITS;
    if (QuickTimePlays()) {
        quickTime_->SeekTo(target);
    } else if (activeGraph_ && activeGraph_->Seeking()) {
        IMediaSeeking* seeking = activeGraph_->Seeking();
        // Ends any fast or slow rate, so play goes on at normal speed from the bookmark.
        seeking->SetRate(1.0);
        // Must come before SetPositions, which reads its numbers in the current format; target is
        // in units of 100 nanoseconds.
        seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
        // SetPositions takes a pointer it may write through, so it gets a copy instead of the
        // const target.
        LONGLONG position64 = target;
        // Seeking to a key frame is quicker but may land somewhat off the bookmark's exact time.
        // The stop position is left as it is.
        seeking->SetPositions(&position64, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame, nullptr,
                              AM_SEEKING_NoPositioning);
    }
    player_->SetLastBookmark(chosen->name);
    QueueEvent(PlayerEvent::kBookmarkNav);
    frame.result = 1;
}
