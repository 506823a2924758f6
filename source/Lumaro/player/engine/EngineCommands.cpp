// The engine's command dispatch: one handler per numbered command, and what the
// handlers share (what plays, whether it is paused, where it is).
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/player/engine/DvdEngine.h"
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "Lumaro/player/engine/QtMovieEngine.h"
#include "Lumaro/settings/MainSettings.h"
#include "platform/com/Bstr.h"

// Turns a command number and its CommandFrame into one call on the engine. Handlers given the
// frame take their arguments from it and can answer through it; the calls without it work from
// what the engine and the settings already hold. The switch neither reports a status nor touches
// doneEvent, so completion is signalled by whoever called it. The functions after it settle which
// source speaks for the playing item (DVD, QuickTime or a graph) and pass text back to the sender.
void PlaybackEngine::RunCommand(UINT command, CommandFrame& frame)
{
    switch (command) {
    case ecFitVideoWindow:
        OnFitVideoWindow(frame);
        break;
    case ecGetLoadingProgress:
        OnGetLoadingProgress(frame);
        break;
    case ecApplyColorControls:
        OnApplyColorControls(frame);
        break;
    case ecApplyTranscoderSetting:
        ApplyTranscoderSetting();
        break;
    case ecSetVolume:
        ApplyVolume();
        break;
    case ecCaptureVideo:
        OnCaptureVideo(frame);
        break;
    case ecApplyXcardPicture:
        ApplyXcardPicture();
        break;
    case ecApplyXcardSettings:
        ApplyXcardSettings();
        break;
    case ecApplyXcardOutput:
        ApplyXcardOutput();
        break;
    case ecSetXcardOutputMode:
        // Stored before the call because ApplyXcardSettings takes no argument: the new mode can
        // reach it only through state set beforehand. The value also stays in the process record
        // after the command ends.
        Settings::MainProcessRecord().xcardOutputMode = static_cast<DWORD>(frame.inPointer);
        ApplyXcardSettings();
        break;
    case ecChangeTvStandard:
        ChangeTvStandard();
        break;
    case ecXcardReseek:
        OnXcardReseek(frame);
        break;
    case ecChangeAudioChannel:
        OnChangeAudioChannel(frame);
        break;
    case ecGetAudioChannel:
        OnGetAudioChannel(frame);
        break;
    case ecGetSourceAspectRatio:
        OnGetSourceAspectRatio(frame);
        break;
    case ecGetAutoAspectRatio:
        OnGetAutoAspectRatio(frame);
        break;
    case ecGetAutoFrameRate:
        OnGetAutoFrameRate(frame);
        break;
    case ecTick:
        OnTick(frame);
        break;
    case ecResume:
        OnResume(frame);
        break;
    case ecPause:
        OnPause(frame);
        break;
    case ecScan:
        OnScan(frame);
        break;
    case ecSkip:
        // Skip and replay share one handler; the flag is true for skip and false for replay. Mute
        // and the DVD mouse commands are paired the same way.
        OnSkip(frame, true);
        break;
    case ecReplay:
        OnSkip(frame, false);
        break;
    case ecPrevious:
        OnPrevious(frame);
        break;
    case ecNext:
        OnNext(frame);
        break;
    case ecChangeSubtitle:
        OnChangeSubtitle(frame);
        break;
    case ecChangeLanguage:
        OnChangeLanguage(frame);
        break;
    case ecChangeAngle:
        OnChangeAngle(frame);
        break;
    case ecStep:
        OnStep(frame);
        break;
    case ecSlow:
        OnSlow(frame);
        break;
    case ecDvdMenu:
        // The number is a menu kind as DvdEngine::ShowMenu defines it: 3 for the root menu here, 2
        // for the title menu below.
        OnDvdMenu(frame, 3);
        break;
    case ecDvdTitleMenu:
        OnDvdMenu(frame, 2);
        break;
    case ecRestartItem:
        RestartItem();
        break;
    case ecTakePreviousWindow:
        OnTakePreviousWindow(frame);
        break;
    case ecChangeOutputMode:
        OnChangeOutputMode(frame);
        break;
    case ecMute:
        OnSetMute(frame, true);
        break;
    case ecUnmute:
        OnSetMute(frame, false);
        break;
    case ecIsScanning:
        OnIsScanning(frame);
        break;
    case ecGetSubtitle:
        OnGetSubtitle(frame);
        break;
    case ecGetAngle:
        OnGetAngle(frame);
        break;
    case ecGetAudioLang:
        OnGetAudioLang(frame);
        break;
    case ecGetOutputModeText:
        OnGetOutputModeText(frame);
        break;
    case ecGetCurrentMediaTime:
        OnGetCurrentMediaTime(frame);
        break;
    case ecGetElapsed:
        OnGetElapsed(frame);
        break;
    case ecGetCurrentCdTrack:
        OnGetCurrentCdTrack(frame);
        break;
    case ecGetDvdTitleChapter:
        OnGetDvdTitleChapter(frame);
        break;
    case ecGetTotalMediaTime:
        OnGetTotalMediaTime(frame);
        break;
    case ecGetMediaTimeText:
        OnGetMediaTimeText(frame);
        break;
    case ecDvdMenuAction:
        OnDvdMenuAction(frame);
        break;
    case ecGetPlaySpeed:
        OnGetPlaySpeed(frame);
        break;
    case ecDvdMouseMove:
        OnDvdMouse(frame, false);
        break;
    case ecDvdMouseClick:
        OnDvdMouse(frame, true);
        break;
    case ecSetVideoZoom:
        OnSetVideoZoom(frame);
        break;
    case ecSetVideoPos:
        OnSetVideoPos(frame);
        break;
    case ecGetAspectRatio:
        // Same handler as ecGetSourceAspectRatio, so both numbers give the same answer and a
        // change to the handler affects both. OnCaptureVideo calls it too.
        OnGetSourceAspectRatio(frame);
        break;
    case ecVcdNumberEnter:
        OnVcdNumberEnter(frame);
        break;
    case ecPollDiscTimers:
        OnPollDiscTimers(frame);
        break;
    case ecVcdReturn:
        OnVcdReturn(frame);
        break;
    case ecVcdDefault:
        OnVcdDefault(frame);
        break;
    case ecPlaySideGraph:
        OnPlaySideGraph(frame);
        break;
    case ecCloseSideGraph:
        CloseSideGraph();
        break;
    case ecStop:
        // The sender supplies the second and third arguments; the first is fixed at 0 for this
        // command. The frame's fields are pointer-sized, so in a 64-bit build the casts keep just
        // the low 32 bits.
        StopPlayback(0, static_cast<int>(frame.inPointer), static_cast<int>(frame.inValue));
        break;
    case ecDriveMediaChanged:
        OnDriveMediaChanged(frame);
        break;
    case ecHaltGraph:
        OnHaltGraph(frame);
        break;
    case ecResumeGraph:
        OnResumeGraph(frame);
        break;
    case ecRestartSecondGraph:
        // With no second graph the command does nothing, and the sender is not told. The active
        // graph's restart below behaves alike.
        if (secondaryGraph_)
            secondaryGraph_->RestartAtNormalRate();
        break;
    case ecRestartActiveGraph:
        if (activeGraph_)
            activeGraph_->RestartAtNormalRate();
        break;
    case ecStepVcdList:
        OnStepVcdList(frame);
        break;
    case ecSuspend:
        OnSuspend(frame);
        break;
    case ecResumeXcard:
        // Only inPointer is read; the second argument is fixed at 0, whatever the sender put in
        // inValue.
        ResumeXcard(static_cast<int>(frame.inPointer), 0);
        break;
    case ecGetTvFrameSize:
        OnGetTvFrameSize(frame);
        break;
    case ecPlayDvdChapter:
        OnPlayDvdChapter(frame);
        break;
    case ecSetShuffle:
        OnSetShuffle(frame);
        break;
    case ecPlayCdTrack:
        OnPlayCdTrack(frame);
        break;
    case ecPlayBookmark:
        OnPlayBookmark(frame);
        break;
    case ecGetStreamInfo:
        OnGetStreamInfo(frame);
        break;
    case ecApplyEqualizer:
        ApplyEqualizer();
        break;
    case ecIsEqualizerActive:
        OnIsEqualizerActive(frame);
        break;
    case ecShowCurrentFrame:
        OnShowCurrentFrame(frame);
        break;
    // The other numbers have no command.
    default:
        // An unknown number is ignored and leaves the frame untouched, so a sender that started
        // from a default CommandFrame reads result 0.
        break;
    }
}

// Asks the sources in a fixed order and the first that plays decides: DVD, then QuickTime, then
// the active graph. With a DVD playing, for example, a paused graph has no influence on the
// answer. When nothing is loaded the item counts as not paused.
bool PlaybackEngine::IsItemPaused() const
{
    // DvdPlays is the guard for currentDvd_, which is used without a null check of its own;
    // QuickTimePlays does the same for quickTime_.
    if (DvdPlays())
        return currentDvd_->IsPaused() != 0;
    if (QuickTimePlays())
        return quickTime_->IsPaused();
    return activeGraph_ != nullptr && activeGraph_->IsPaused();
}

// Prefers QuickTime to the active graph and gives 0 when there is neither. The DVD engine is not
// asked here, unlike in IsItemPaused; it reports its position through its own GetTimes.
std::int64_t PlaybackEngine::ItemPosition() const
{
    // Preset so that a GetPosition that writes nothing still yields 0.
    std::int64_t position = 0;
    if (QuickTimePlays())
        quickTime_->GetPosition(&position);
    else if (activeGraph_)
        position = activeGraph_->GetCurrentPosition();
    return position;
}

// The graph whose picture counts. The side graph wins only if it is in use, exists, and the output
// is not the Xcard; in every other case the active graph is returned, which may be null, so
// callers must check. The engine keeps ownership of the result.
MediaGraph* PlaybackEngine::PictureGraph() const
{
    if (sideGraphInUse_ && displayMethod_ != osmXcard && secondaryGraph_)
        return secondaryGraph_.get();
    return activeGraph_;
}

// Answers a text query through the BSTR pointer in inPointer; a null pointer drops the text. The
// old value at that address is overwritten without being freed, so the sender should pass an empty
// BSTR and free the new one with SysFreeString. The length is passed along, so an empty text gives
// a zero-length string, not null, unless the allocation fails.
void PlaybackEngine::WriteText(const CommandFrame& frame, const std::wstring& text)
{
    auto* out = reinterpret_cast<BSTR*>(frame.inPointer);
    if (out == nullptr)
        return;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}
