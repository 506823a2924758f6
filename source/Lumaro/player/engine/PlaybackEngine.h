#pragma once
// The part of the player that renders media. It owns the two media graphs and the disc
// players and touches them on one thread of its own: every other thread sends it a
// numbered command (EngineCommand) and waits for the result. Events a command raises
// are queued and fired by the sender after the command, so page scripts always run on
// the thread that called the player. A small worker serves go-to requests; at start a
// thread prepares what the first graph needs (GraphWarmUp.h).
#include "Lumaro/graph/PlaybackRecords.h"
#include "Lumaro/graph/filters/SubtitleOverlay.h"
#include "Lumaro/player/dvd/DvdEngines.h"
#include "Lumaro/player/engine/CommandFrame.h"
#include "Lumaro/player/engine/EngineCommand.h"
#include "Lumaro/player/engine/EngineHosts.h"
#include "Lumaro/player/engine/EngineRendererHook.h"
#include "Lumaro/player/engine/PlayRequest.h"
#include "common/playback/FilterPrefs.h"
#include "idl/OSDScreenMode.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/kernel/CriticalSection.h"
#include "platform/window/WindowTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CdPlayer;
class DvdEngine;
class EnginePlayer;
class MediaGraph;
class QtMovieEngine;
class VcdNavigator;
struct IFullScreenFrame;

// What plays, as the engine's media kind.
enum EngineMediaKind : int {
    emkFile = 0,
    // Files the player's queue started (set by the player, never by a request).
    emkPlaylist = 1,
    emkVideoCd = 2,
    emkDvd = 3,
    emkAudioCd = 4,
};

class PlaybackEngine {
public:
    // Builds every member with its initial value; no thread yet.
    explicit PlaybackEngine(EnginePlayer* player);
    ~PlaybackEngine();
    PlaybackEngine(const PlaybackEngine&) = delete;
    PlaybackEngine& operator=(const PlaybackEngine&) = delete;

    // From the player's initialisation: the event target and the window that receives
    // the graphs' notifications (WM_APP+1..+3).
    void Attach(IFullScreenFrame* frame, HWND frameWindow);
    // Chooses the DVD engine, loads the filter preferences, starts the engine thread
    // and the go-to worker; fails when the engine thread could not start.
    HRESULT Start(OSDScreenMode displayMethod, const std::wstring& programPrefsPath, const std::wstring& userPrefsPath);
    // Ends the engine thread (after the command in progress) and the go-to worker.
    void StopThreads();

    // Runs one command on the engine thread and returns its result; the events it
    // queued are fired on this thread afterwards, then a deferred play request starts.
    LONG SendCommand(EngineCommand command, LONG_PTR inPointer = 0, LONG_PTR inValue = 0, int wait = 0);
    // ecStop, then hands the saved position or DVD state to the player. While an open
    // runs, a command from another thread never waits for it: a stop aborts the open
    // (which then ends stopped), a drive change is kept until the start ends, and any
    // other command is dropped; the result is 0.
    LONG Stop(int reopen, int fullStop);
    // Opens the request on the engine thread while this thread keeps its messages
    // flowing, then fires the start or failure events; the request's result.
    HRESULT StartPlay(PlayRequest* request, IFullScreenFrame* frame);
    // Cancels the open under way (from any thread): StartPlay then ends as an abandoned
    // start, stopped, and a network source stalled in its load ends at once.
    void AbortLoading() { loadingAbort_.Abort(); }
    // The primary graph's (or QuickTime's) and the secondary graph's notifications.
    void OnGraphNotify(bool fromQuickTime, IFullScreenFrame* frame);
    void OnSecondaryGraphNotify();
    // "T:%d C:%d" and "%d:%d:%d"; a later request replaces one not yet served.
    void RequestGoTo(const std::wstring& titleChapter, const std::wstring& time);

    // The engine's filter preferences read their files again and tell other processes.
    void ReloadFilterPrefs() { filterPrefs_.Reload(true); }
    // The preferences the engine's graphs read.
    FilterPrefs& FilterPreferences() { return filterPrefs_; }

    // Queries answered on the caller's thread.
    BOOL IsScreenFree();
    BOOL IsUiSoundAllowed();
    BOOL IsContinuouslySeekable();
    // 100-ns units.
    std::int64_t GetPosition();
    // The active graph's picture size; 0 and 0 while an open runs, while stopped or
    // while QuickTime plays.
    void GetVideoSize(long* width, long* height);

    // State the player's getters read.
    bool IsRequestPending() const { return pendingRequest_ != nullptr; }
    bool IsStopped() const { return stopped_ != 0; }
    int MediaKind() const { return mediaKind_; }
    // The player's queue marks what it starts as playlist playback, and ends that mode.
    void SetPlayerMode(int mode) { mediaKind_ = mode; }
    int RequestToken() const { return requestToken_; }
    bool HasVideo() const { return hasVideo_ != 0; }
    bool HasAudio() const { return hasAudio_ != 0; }
    bool IsQuickTimeActive() const { return quickTimeActive_ != 0; }
    const PlaybackFailure& Failure() const { return failure_; }
    int ZoomMode() const { return zoomMode_; }
    float ZoomFactor() const { return zoomFactor_; }
    int VideoPosX() const { return videoPosX_; }
    int VideoPosY() const { return videoPosY_; }
    OSDScreenMode DisplayMethod() const { return displayMethod_; }
    const std::wstring& DiscId() const { return discId_; }
    // Whether the library knew the disc that started; the player marks it known once
    // the disc lookup wrote it.
    bool IsDiscKnown() const { return discKnown_ != 0; }
    void MarkDiscKnown() { discKnown_ = 1; }

private:
    friend class EngineGraphHost;
    friend class EngineDvdGraphServices;
    friend class EngineDvdHost;
    friend class EngineVcdHost;
    friend class EngineCdHost;
    friend class EngineLoadingAbort;
    friend class EngineRendererHook;

    // The engine thread (EngineThread.cpp).
    static DWORD EngineThreadStart(void* parameter);
    void ThreadMain();
    static LRESULT EngineWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void DispatchCommand(UINT command, CommandFrame* frame);
    // Fires the queued events on the calling thread, then starts a deferred request.
    void DeliverQueued();
    void ClearQueued();
    // The thread that prepares the graph library for the first play (EngineThread.cpp),
    // and its end waited for: by the stop and by the destructor of an engine whose
    // owner never stopped it, so that it never writes on while the process exits.
    static DWORD WarmUpStart(void* parameter);
    void JoinWarmUp();
    // The go-to worker (GoToWorker.cpp).
    static DWORD GoToWorkerStart(void* parameter);
    void GoToWorkerMain();
    void ServeGoTo();
    // The open on the engine thread (EngineOpen.cpp).
    HRESULT OpenRequest(PlayRequest* request);
    // A movie with an account atom plays through the movie engine.
    HRESULT OpenMovie(PlayRequest* request);
    HRESULT OpenDvdPath(const std::wstring& path, int chapter, int openParameter, IStream* dvdState);
    // Reads the audio CD in the drive of the path; E_FAIL when it has no audio track.
    HRESULT OpenAudioCd(const std::wstring& path);
    // Makes the video CD navigator on the first video CD and loads the disc.
    HRESULT OpenVideoCd(const std::wstring& path);
    // A stream ended: the item restarts with repeat single, else what follows it plays.
    void EndOfItem();
    // Where the current item is in the active graph, in 100-ns units.
    std::int64_t CurrentItemPosition();
    // Whether what plays is paused (a DVD still, the graph paused).
    bool IsPlayingPaused();

    // Runs command 1..83 on the engine thread; a handler with a result stores it in
    // frame.result.
    void RunCommand(UINT command, CommandFrame& frame);
    // Appends an event name to the queue the sender fires after the command.
    void QueueEvent(const wchar_t* name);
    // The engine's stop of what plays (the graphs' host Stop).
    void StopPlayback(int tearDownXcard, int reopen, int fullStop);
    // The graphs' host Pause: pauses what plays and queues "player.pause".
    void PauseGraph();
    void CloseSideGraph();
    // Volume, mute and channel mode to what plays.
    void ApplyVolume();
    void ApplyAudioChannel();
    void ApplyXcardAudioMode();
    void ApplyEqualizer();
    void ApplyTranscoderSetting();
    // The source's aspect ratio; false when it is not known.
    bool GetAutoAspectRatio(float* ratio);
    void RecomputePictureGeometry();
    // In the overlay method, the video window of the graph (its IVideoWindow) covers the
    // frame window: its place relative to the window's monitor, whose screen the Overlay
    // Mixer's primary surface is.
    void FitVideoWindow(IUnknown* graph);
    void ResumeXcard(int pictureFlag, int reopen);
    // The Picture Source of the graph showing a picture on the Xcard takes the frame's TV
    // picture again.
    void PushXcardPicture();
    // Command 31's body: the item from its start.
    void RestartItem();

    EngineVcdHost vcdHost_{this};
    EngineCdHost cdHost_{this};
    EngineDvdGraphServices dvdGraphServices_{this};
    EngineDvdHost dvdHost_{this};
    EngineLoadingAbort loadingAbort_{this};
    EngineGraphHost graphHost_{this};
    // Hand the graphs' VMR-9 renderers and Overlay Mixers to the frame, one for each
    // graph, so that each graph's teardown lets only its own mixer go.
    EngineRendererHook primaryRendererHook_{this};
    EngineRendererHook secondaryRendererHook_{this};
    // The DVD engines; currentDvd_ points at the one in use.
    DvdEngines dvdEngines_{&dvdHost_, &dvdGraphServices_};

    EnginePlayer* player_;
    IFullScreenFrame* frame_ = nullptr;
    HWND videoWindow_ = nullptr;
    OSDScreenMode displayMethod_ = osmOverlay;

    PlayRequest* pendingRequest_ = nullptr;
    // primaryGraph_ is the active graph; the secondary graph plays the frame's own videos.
    std::unique_ptr<MediaGraph> primaryGraph_;
    MediaGraph* activeGraph_ = nullptr;
    std::unique_ptr<MediaGraph> secondaryGraph_;
    // The disc players and the movie engine; null until their kinds are played.
    DvdEngine* currentDvd_ = nullptr;
    VcdNavigator* vcd_ = nullptr;
    CdPlayer* cd_ = nullptr;
    // The video CD navigator and the CD player, made at the first disc of their kind.
    std::unique_ptr<VcdNavigator> videoCdNavigator_;
    std::unique_ptr<CdPlayer> cdPlayer_;
    QtMovieEngine* quickTime_ = nullptr;
    std::unique_ptr<QtMovieEngine> movieEngine_;
    int quickTimeActive_ = 0;
    // Set on the caller's thread (a start, the loading abort) and polled by the open's
    // workers (the graph host, the page fetches), hence atomic.
    std::atomic<int> abortRequested_ = 0;
    // Set while the engine thread opens a request for the caller, who keeps its messages
    // flowing meanwhile: a command sent then would wait for the whole open.
    std::atomic<bool> opening_ = false;
    // Whether a command from this thread would wait for an open under way.
    bool WouldWaitForOpen() const;
    // The drives that changed while an open ran, on the thread that started it: a disc
    // ejected meanwhile must still stop what plays from it once the start has ended.
    std::vector<std::wstring> drivesChangedInOpen_;
    void SendDriveChangesOfOpen();
    // Written on the engine thread, read by the player's getters on the interface thread.
    std::atomic<int> stopped_ = 1;
    int mediaKind_ = emkFile;
    PlaybackFailure failure_;
    int sideGraphInUse_ = 0;
    int zoomMode_ = 0;
    float zoomFactor_ = 1.0f;
    int videoPosX_ = 0;
    int videoPosY_ = 0;
    int hasVideo_ = 0;
    int hasAudio_ = 0;
    std::wstring discId_;
    int requestToken_ = 0;

    // Engine thread, its window, the warm-up thread and the go-to worker.
    HANDLE engineThread_ = nullptr;
    HANDLE readyEvent_ = nullptr;
    DWORD engineThreadId_ = 0;
    HWND window_ = nullptr;
    HANDLE warmUpThread_ = nullptr;
    HANDLE workerThread_ = nullptr;
    HANDLE workerEvent_ = nullptr;
    int workerStop_ = 0;
    CriticalSection gotoLock_;
    std::wstring gotoTitleChapter_;
    std::wstring gotoTime_;

    // Events raised during the current command and the play request it deferred: written
    // on the engine thread, read by the sender after the command.
    std::vector<std::wstring> eventQueue_;
    // Set on the engine thread once its message loop ended: no command follows, so the
    // final stop's events are dropped rather than queued where the sender of the last
    // command may still be reading.
    bool loopEnded_ = false;
    int deferredPending_ = 0;
    int deferredByIndex_ = 0;
    std::wstring deferredPath_;
    int deferredIndex_ = 0;
    std::int64_t deferredStart_ = 0;

    FilterPrefs filterPrefs_;
    SubtitleOverlay subtitleOverlay_;
    // What the last stop saved: a file's position, a DVD's state.
    std::int64_t stopPosition_ = 0;
    ComPtr<IStream> stopState_;
    // Where the current item resumed (0 from its start) and the count-down in which
    // "previous" restarts it.
    std::int64_t resumeStart_ = 0;
    int previousWindowMs_ = 0;
    // The count-down to the next failure check of a graph playing on the Direct3D output.
    static constexpr int kWatchdogMs = 60000;
    int watchdogMs_ = kWatchdogMs;
    // The DVD title and chapter last seen by the tick; -1 after a start.
    int lastDvdTitle_ = -1;
    int lastDvdChapter_ = -1;
    int discKnown_ = 0;

    // Command state
    // The engine command tests drive the handlers and set up what plays.
    friend class EngineCommandsProbe;
    bool DvdPlays() const { return !stopped_ && mediaKind_ == emkDvd && currentDvd_ != nullptr; }
    bool VideoCdPlays() const { return !stopped_ && mediaKind_ == emkVideoCd && vcd_ != nullptr; }
    bool AudioCdPlays() const { return !stopped_ && mediaKind_ == emkAudioCd && cd_ != nullptr; }
    bool QuickTimePlays() const { return quickTimeActive_ != 0 && quickTime_ != nullptr; }
    // DVD still, movie paused or graph paused.
    bool IsItemPaused() const;
    // The movie's or the active graph's position (100-ns units).
    std::int64_t ItemPosition() const;
    // The secondary graph while a side item plays off the Xcard, else the active graph.
    MediaGraph* PictureGraph() const;
    // Makes the disc part of the DVD's title and chapter current when they changed.
    void TrackDvdTitleChapter();
    void MediaTimeText(std::wstring* text);
    // The caller's BSTR out value of frame.inPointer.
    static void WriteText(const CommandFrame& frame, const std::wstring& text);

    // Handlers, one per command.
    // inPointer: the base path; inValue: the BSTR that receives the written file.
    void OnCaptureVideo(CommandFrame& frame);
    void OnFitVideoWindow(CommandFrame& frame);
    void OnGetLoadingProgress(CommandFrame& frame);
    void OnApplyColorControls(CommandFrame& frame);
    void OnChangeAudioChannel(CommandFrame& frame);
    void OnGetAudioChannel(CommandFrame& frame);
    void OnGetSourceAspectRatio(CommandFrame& frame);
    void OnGetAutoAspectRatio(CommandFrame& frame);
    void OnGetAutoFrameRate(CommandFrame& frame);
    void OnTick(CommandFrame& frame);
    void OnResume(CommandFrame& frame);
    void OnPause(CommandFrame& frame);
    void OnScan(CommandFrame& frame);
    void OnSkip(CommandFrame& frame, bool forward);
    void OnPrevious(CommandFrame& frame);
    void OnNext(CommandFrame& frame);
    void OnChangeSubtitle(CommandFrame& frame);
    void OnChangeLanguage(CommandFrame& frame);
    void OnChangeAngle(CommandFrame& frame);
    void OnStep(CommandFrame& frame);
    // A paused film's picture is drawn again only when a frame comes: a seek to where it
    // stands brings that frame through the filters once more (its subtitle drawn anew).
    void OnShowCurrentFrame(CommandFrame& frame);
    void OnSlow(CommandFrame& frame);
    void OnDvdMenu(CommandFrame& frame, int kind);
    void OnTakePreviousWindow(CommandFrame& frame);
    void OnChangeOutputMode(CommandFrame& frame);
    void OnSetMute(CommandFrame& frame, bool mute);
    void OnIsScanning(CommandFrame& frame);
    void OnGetSubtitle(CommandFrame& frame);
    void OnGetAngle(CommandFrame& frame);
    void OnGetAudioLang(CommandFrame& frame);
    void OnGetOutputModeText(CommandFrame& frame);
    void OnGetCurrentMediaTime(CommandFrame& frame);
    void OnGetElapsed(CommandFrame& frame);
    void OnGetCurrentCdTrack(CommandFrame& frame);
    void OnGetDvdTitleChapter(CommandFrame& frame);
    void OnGetTotalMediaTime(CommandFrame& frame);
    void OnGetMediaTimeText(CommandFrame& frame);
    void OnDvdMenuAction(CommandFrame& frame);
    void OnGetPlaySpeed(CommandFrame& frame);
    void OnDvdMouse(CommandFrame& frame, bool click);
    void OnSetVideoZoom(CommandFrame& frame);
    void OnSetVideoPos(CommandFrame& frame);
    void OnVcdNumberEnter(CommandFrame& frame);
    void OnPollDiscTimers(CommandFrame& frame);
    void OnVcdReturn(CommandFrame& frame);
    void OnVcdDefault(CommandFrame& frame);
    void OnPlaySideGraph(CommandFrame& frame);
    void OnDriveMediaChanged(CommandFrame& frame);
    void OnHaltGraph(CommandFrame& frame);
    void OnResumeGraph(CommandFrame& frame);
    void OnStepVcdList(CommandFrame& frame);
    void OnSuspend(CommandFrame& frame);
    void OnGetTvFrameSize(CommandFrame& frame);
    void OnPlayDvdChapter(CommandFrame& frame);
    void OnSetShuffle(CommandFrame& frame);
    void OnPlayCdTrack(CommandFrame& frame);
    void OnPlayBookmark(CommandFrame& frame);
    // inPointer: a StreamHeaderInfo.
    void OnGetStreamInfo(CommandFrame& frame);
    void OnIsEqualizerActive(CommandFrame& frame);

    // The picture's aspect and where it came from: 0 a still picture, 1 the user, 2 the source.
    float xcardAspect_ = 1.0f;
    int xcardAspectSource_ = 2;

    // The Xcard output (EngineXcardOutput.cpp): the card's decoder object of the active
    // graph (or the one the primary graph holds in no graph), its output
    // flags with the material's frequency, its HDTV mode index, audio mode and picture.
    friend class EngineOutputProbe;
    ComPtr<IUnknown> XcardDecoderObject() const;
    bool GetXcardOutputFlags(DWORD* flags, DWORD* frequency);
    void SetXcardOutputFlags(DWORD flags);
    bool GetXcardHdtvMode(DWORD* index);
    void SetXcardHdtvMode(DWORD index);
    void SetXcardAudioMode(DWORD mode);
    void ApplyXcardPicture();
    void ApplyXcardSettings();
    void ApplyXcardOutput();
    // The tick's check: with the automatic standard, a frequency other than the last one
    // applied applies the settings again; true when it did.
    bool FollowXcardFrequency();
    void ChangeTvStandard();
    void GetTvFrameSize(int forPicture, long* width, long* height);
    void OnXcardReseek(CommandFrame& frame);
    // The engine thread's first and last steps on the Xcard.
    bool HoldXcardDecoder();
    void StartXcardOutput();
    void EndXcardOutput();
    int lastFrequency_ = 0;
    LONG xcardWidth_ = 720;
    LONG xcardHeight_ = 480;
};
