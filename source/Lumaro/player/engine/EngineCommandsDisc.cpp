// Disc commands: DVD menus, buttons and chapters, the video CD's lists and timers, the
// audio CD's tracks and shuffle, and a disc leaving its drive.
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/player/PlayerEvents.h"
#include "Lumaro/player/engine/CdPlayer.h"
#include "Lumaro/player/engine/DvdEngine.h"
#include "Lumaro/player/engine/EnginePlayer.h"
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "Lumaro/player/engine/VcdNavigator.h"

#include <array>

// Hands disc commands to whichever of the DVD, video CD and audio CD players is playing, after
// asking the matching DvdPlays, VideoCdPlays or AudioCdPlays. Handlers take their arguments from
// the frame's inPointer and inValue, which hold plain integers or a pointer depending on the
// command, and answer through result. DVD speed and menu changes are announced with queued events.
// The last title and chapter are kept as a pair, so TrackDvdTitleChapter can be called repeatedly
// and tells the player only about a change.
void PlaybackEngine::TrackDvdTitleChapter()
{
    if (!DvdPlays())
        return;
    const int chapter = currentDvd_->GetChapter();
    const int title = currentDvd_->GetTitle();
    if (title == lastDvdTitle_ && chapter == lastDvdChapter_)
        return;
    player_->MakeDiscPartCurrent(title, chapter);
    lastDvdTitle_ = title;
    lastDvdChapter_ = chapter;
}

void PlaybackEngine::OnDvdMenu(CommandFrame&, int kind)
{
    if (!DvdPlays())
        return;
    currentDvd_->ShowMenu(kind);
    QueueEvent(PlayerEvent::kPlaySpeedChange);
}

void PlaybackEngine::OnDvdMenuAction(CommandFrame& frame)
{
    // Actions 0 to 4: left, right, up, down and activate.
    static constexpr std::array<int, 5> kKeys = {dmkLeft, dmkRight, dmkUp, dmkDown, dmkActivate};
    frame.result = 0;
    const LONG_PTR action = frame.inPointer;
    // The range is tested on the full LONG_PTR before the cast to an index, so -1 or 5 is dropped
    // with result 0, while 4 reaches dmkActivate.
    if (!DvdPlays() || action < 0 || action >= static_cast<LONG_PTR>(kKeys.size()))
        return;
    frame.result = currentDvd_->MenuAction(kKeys[static_cast<std::size_t>(action)]);
    if (frame.result != 0)
        QueueEvent(PlayerEvent::kPlaySpeedChange);
}

void PlaybackEngine::OnDvdMouse(CommandFrame& frame, bool click)
{
    if (!DvdPlays())
        return;
    const int x = static_cast<int>(frame.inPointer);
    const int y = static_cast<int>(frame.inValue);
    if (click)
        currentDvd_->ActivateAtPosition(x, y);
    else
        currentDvd_->SelectAtPosition(x, y);
}

void PlaybackEngine::OnPlayDvdChapter(CommandFrame& frame)
{
    // With no DVD playing, the answer is the stopped_ flag, so the caller can tell a stopped
    // engine from one that is playing something else.
    if (DvdPlays())
        frame.result = currentDvd_->PlayChapterInTitle(1, static_cast<int>(frame.inPointer));
    else
        frame.result = stopped_;
}

void PlaybackEngine::OnVcdNumberEnter(CommandFrame& frame)
{
    // A number counts only while a selection list is up; otherwise it is dropped.
    if (VideoCdPlays() && vcd_->IsSelectionList())
        vcd_->SelectByNumber(static_cast<int>(frame.inPointer));
}

void PlaybackEngine::OnVcdReturn(CommandFrame&)
{
    if (VideoCdPlays())
        vcd_->SelectReturn();
}

void PlaybackEngine::OnVcdDefault(CommandFrame&)
{
    if (VideoCdPlays() && vcd_->IsSelectionList())
        vcd_->SelectDefault();
}

void PlaybackEngine::OnPollDiscTimers(CommandFrame&)
{
    if (DvdPlays()) {
        currentDvd_->ApplyPreferredSubtitle();
        currentDvd_->ApplyPreferredAudio();
        if (currentDvd_->TestBackToNormal())
            QueueEvent(PlayerEvent::kPlaySpeedChange);
    } else if (VideoCdPlays()) {
        vcd_->Tick();
    }
}

void PlaybackEngine::OnStepVcdList(CommandFrame&)
{
    // A playing file is stopped here, while a disc moves on to its next item or track.
    if (mediaKind_ == emkFile)
        StopPlayback(0, 1, 1);
    else if (VideoCdPlays())
        vcd_->ItemEnded();
    else if (AudioCdPlays())
        cd_->Next();
}

void PlaybackEngine::OnSetShuffle(CommandFrame& frame)
{
    if (AudioCdPlays())
        cd_->SetShuffle(frame.inPointer != 0);
}

void PlaybackEngine::OnPlayCdTrack(CommandFrame& frame)
{
    if (AudioCdPlays())
        cd_->PlayTrack(static_cast<int>(frame.inPointer));
}

void PlaybackEngine::OnDriveMediaChanged(CommandFrame& frame)
{
    // inValue: the changed drive's path (a wide text: its mount point or device node),
    // which each disc player compares with the drive of its disc.
    const auto* drive = reinterpret_cast<const wchar_t*>(frame.inValue);
    if (stopped_ || drive == nullptr)
        return;
    // Each player is asked only while it plays, so a change in a drive that holds none of the
    // playing discs leaves playback alone.
    const bool gone = (DvdPlays() && currentDvd_->IsOnDrive(drive)) || (VideoCdPlays() && vcd_->IsOnDrive(drive))
        || (AudioCdPlays() && cd_->IsOnDrive(drive));
    if (!gone)
        return;
    StopPlayback(0, 1, 1);
    // Raised after the stop, so the flag ends up as 1 whatever StopPlayback does to it.
    abortRequested_ = 1;
}
