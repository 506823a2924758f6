// The transport, status and picture methods of the player's script face: each checks
// whether an item is being started and whether a slideshow owns the screen, then sends
// its engine command or reads the engine's state. Getters with a default write it
// before any check; events follow the command, after the events it queued itself.
#include "Lumaro/player/DirectShowFilterList.h"
#include "Lumaro/player/PlayerEvents.h"
#include "Lumaro/player/PlayerObject.h"
#include "Lumaro/settings/MainSettings.h"
#include "common/TextEncoders.h"
#include "idl/FullScreenFrameInterface.h"
#include "platform/dshow/installed/SubtitleFilter.h"

#include <algorithm>

namespace {

// COM's VARIANT_TRUE is -1, not 1, so a plain cast of a C++ bool would give a value that fails a
// comparison with VARIANT_TRUE.
VARIANT_BOOL AsVariantBool(bool value)
{
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

} // namespace

// An empty text becomes a null BSTR with S_OK, which COM callers read as an empty string.
// Otherwise the caller owns the new string and frees it. SysAllocString stops at the first null
// character, and its null result here can only mean that memory ran out.
HRESULT PlayerObject::CopyTextOrNull(const std::wstring& text, BSTR* out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = nullptr;
    if (text.empty())
        return S_OK;
    *out = SysAllocString(text.c_str());
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// While an item is being started, both the command and its event are dropped and the script still
// gets S_OK, so it can't tell from the result that nothing was sent. A null event means that this
// method fires none itself.
HRESULT PlayerObject::SendAndFire(EngineCommand command, const wchar_t* event)
{
    if (Starting())
        return S_OK;
    Send(command);
    if (event != nullptr)
        FireEvent(event);
    return S_OK;
}

// The caller's string is replaced only when the engine supplies one. While an item is starting, or
// when the command gives no answer, *text keeps whatever the caller put there, so callers should
// set it to null first. A string that is handed over belongs to the caller.
HRESULT PlayerObject::SendForText(EngineCommand command, BSTR* text)
{
    if (text == nullptr)
        return E_POINTER;
    if (Starting())
        return S_OK;
    BSTR answer = nullptr;
    // The address of a local travels as an integer parameter, so the answer has to be written
    // before Send returns.
    Send(command, reinterpret_cast<LONG_PTR>(&answer));
    if (answer != nullptr)
        *text = answer;
    return S_OK;
}

HRESULT PlayerObject::get_PlayerMode(LONG* mode)
{
    return GetPlayerMode(mode);
}

HRESULT PlayerObject::GetPlayerMode(LONG* mode)
{
    if (mode == nullptr)
        return E_POINTER;
    *mode = engine_.MediaKind();
    return S_OK;
}

// The slideshow's progress wins over the engine's. Without a slideshow, -1 means there is no
// figure: an item is starting, the engine holds a request token, or the command left the value
// alone.
HRESULT PlayerObject::GetLoadingProgress(LONG* percent)
{
    if (percent == nullptr)
        return E_POINTER;
    *percent = -1;
    if (slideshow_.IsActive()) {
        *percent = slideshow_.GetLoadingProgress();
        return S_OK;
    }
    if (engine_.RequestToken() != 0 || Starting())
        return S_OK;
    int value = -1;
    Send(ecGetLoadingProgress, reinterpret_cast<LONG_PTR>(&value));
    *percent = value;
    return S_OK;
}

// Unlike get_playing, this tests IsActive, so a slideshow in the background also turns the answer
// to false.
HRESULT PlayerObject::IsBroadcasting(VARIANT_BOOL* broadcasting)
{
    if (broadcasting == nullptr)
        return E_POINTER;
    *broadcasting = AsVariantBool(!slideshow_.IsActive() && engine_.RequestToken() != 0);
    return S_OK;
}

// Here a starting item gives E_FAIL instead of the quiet S_OK of the other commands, so the script
// learns that no capture was made.
HRESULT PlayerObject::CaptureVideo(BSTR folder, BSTR name, BSTR* path)
{
    if (path == nullptr)
        return E_POINTER;
    if (Starting())
        return E_FAIL;
    std::wstring base(BstrView(folder));
    // The folder and name are joined with one slash: "D:/Shots" and "a" give "D:/Shots/a". An
    // empty folder gets no slash, because that would turn a bare name into a path from the root.
    if (!base.empty() && base.back() != L'/')
        base.push_back(L'/');
    // The name stays one file name in the folder.
    std::wstring fileName(BstrView(name));
    SanitizeFileName(fileName);
    base += fileName;
    // The characters belong to base and vanish when the method returns, so the engine may use this
    // pointer only during the call. The caller's own path pointer goes along for the engine to
    // fill.
    Send(ecCaptureVideo, reinterpret_cast<LONG_PTR>(base.c_str()), reinterpret_cast<LONG_PTR>(path));
    return S_OK;
}

// A slideshow in the foreground counts as playing even when it is paused; get_paused tells the two
// apart.
HRESULT PlayerObject::get_playing(VARIANT_BOOL* playing)
{
    if (playing == nullptr)
        return E_POINTER;
    *playing = AsVariantBool(SlideshowInForeground() || !engine_.IsStopped());
    return S_OK;
}

HRESULT PlayerObject::get_startingplay(VARIANT_BOOL* starting)
{
    if (starting == nullptr)
        return E_POINTER;
    *starting = AsVariantBool(!SlideshowInForeground() && Starting());
    return S_OK;
}

// The foreground test comes first, so a video that is still loaded behind the pictures isn't
// reported.
HRESULT PlayerObject::get_playingvideo(VARIANT_BOOL* video)
{
    if (video == nullptr)
        return E_POINTER;
    *video = AsVariantBool(!SlideshowInForeground() && !engine_.IsStopped() && engine_.HasVideo());
    return S_OK;
}

HRESULT PlayerObject::get_paused(VARIANT_BOOL* paused)
{
    if (paused == nullptr)
        return E_POINTER;
    if (SlideshowInForeground()) {
        *paused = AsVariantBool(slideshow_.IsPaused());
        return S_OK;
    }
    // The play speed answers 1 for every paused state (graph, DVD still, movie engine).
    int speed = -1;
    // A starting or stopped engine isn't asked. The speed then stays -1, which compares unequal to
    // 1 and answers "not paused".
    if (!Starting() && !engine_.IsStopped())
        Send(ecGetPlaySpeed, reinterpret_cast<LONG_PTR>(&speed));
    *paused = AsVariantBool(speed == 1);
    return S_OK;
}

// The answer is the return value of Send itself, not a value written through a pointer as with the
// play speed.
HRESULT PlayerObject::get_scanning(VARIANT_BOOL* scanning)
{
    if (scanning == nullptr)
        return E_POINTER;
    *scanning = VARIANT_FALSE;
    if (SlideshowInForeground() || Starting())
        return S_OK;
    *scanning = AsVariantBool(Send(ecIsScanning) != 0);
    return S_OK;
}

HRESULT PlayerObject::get_slideshow(VARIANT_BOOL* active)
{
    if (active == nullptr)
        return E_POINTER;
    *active = AsVariantBool(slideshow_.IsActive());
    return S_OK;
}

HRESULT PlayerObject::StopSlideShow()
{
    if (!slideshow_.IsActive())
        return S_OK;
    // The engine is resumed even if stopping the slideshow fails, but the script gets the
    // slideshow's result.
    const HRESULT hr = slideshow_.Stop(true);
    // The cast selects the host interface's Resume, which takes an argument, rather than the
    // script's Resume without one.
    static_cast<PlayerHostInterface*>(this)->Resume(0);
    return hr;
}

// A slideshow in the foreground takes the pause alone. One in the background is paused and the
// command then goes on to the engine as well, so pictures and media halt together. Resume follows
// the same path and must stay its mirror image.
HRESULT PlayerObject::Pause()
{
    if (slideshow_.IsActive()) {
        slideshow_.Pause();
        if (SlideshowInForeground())
            return S_OK;
    }
    return SendAndFire(ecPause);
}

HRESULT PlayerObject::Resume()
{
    if (slideshow_.IsActive()) {
        slideshow_.Resume();
        if (SlideshowInForeground())
            return S_OK;
    }
    return SendAndFire(ecResume);
}

HRESULT PlayerObject::ChangeOutputMode()
{
    return SendAndFire(ecChangeOutputMode);
}

HRESULT PlayerObject::ChangeTVStandard()
{
    return SendAndFire(ecChangeTvStandard);
}

// Only a foreground slideshow blocks skipping, so the media under a background one can still be
// moved. Step and Slow differ: any active slideshow blocks them. The command needs a parameter,
// which SendAndFire doesn't take, so the checks are made here.
HRESULT PlayerObject::Skip(LONG seconds)
{
    if (!SlideshowInForeground() && !Starting())
        Send(ecSkip, seconds);
    return S_OK;
}

HRESULT PlayerObject::Replay(LONG seconds)
{
    if (!SlideshowInForeground() && !Starting())
        Send(ecReplay, seconds);
    return S_OK;
}

HRESULT PlayerObject::Scan(VARIANT_BOOL forward)
{
    // Any nonzero VARIANT_BOOL counts as forward, and the engine receives a plain 1 or 0.
    if (!SlideshowInForeground() && !Starting())
        Send(ecScan, forward != VARIANT_FALSE ? 1 : 0);
    return S_OK;
}

HRESULT PlayerObject::Step()
{
    return slideshow_.IsActive() ? S_OK : SendAndFire(ecStep);
}

HRESULT PlayerObject::Slow()
{
    return slideshow_.IsActive() ? S_OK : SendAndFire(ecSlow);
}

// The answer comes from the settings record, not the engine, so it holds while nothing is playing.
// GetVolume works the same way.
HRESULT PlayerObject::get_muted(VARIANT_BOOL* muted)
{
    if (muted == nullptr)
        return E_POINTER;
    *muted = AsVariantBool(Settings::MainProcessRecord().mute != 0);
    return S_OK;
}

HRESULT PlayerObject::Unmute()
{
    return SendAndFire(ecUnmute, PlayerEvent::kNoMute);
}

HRESULT PlayerObject::Mute()
{
    return SendAndFire(ecMute, PlayerEvent::kMute);
}

HRESULT PlayerObject::GetVolume(LONG* volume)
{
    if (volume == nullptr)
        return E_POINTER;
    *volume = Settings::MainProcessRecord().volume;
    return S_OK;
}

// A new volume also ends muting. While an item is starting the whole call is ignored, the record
// included.
HRESULT PlayerObject::SetVolume(LONG volume)
{
    if (Starting())
        return S_OK;
    Settings::MainRecord& record = Settings::MainProcessRecord();
    // Volume runs from 0 to 1000: 1200 is stored as 1000 and -5 as 0. The record must be written
    // before the command, which carries no value of its own.
    record.volume = std::clamp<LONG>(volume, 0, 1000);
    record.mute = 0;
    Send(ecSetVolume);
    Settings::SaveVolume(record);
    // This event goes out even if the sound wasn't muted before, so listeners must accept it as a
    // repeat.
    FireEvent(PlayerEvent::kNoMute);
    FireEvent(PlayerEvent::kVolumeChanged);
    return S_OK;
}

HRESULT PlayerObject::ChangeAudioChannel()
{
    return SendAndFire(ecChangeAudioChannel, PlayerEvent::kAudioChannelChanged);
}

// The channel is 0 while an item is starting or when the engine leaves the value unchanged.
HRESULT PlayerObject::GetAudioChannel(LONG* channel)
{
    if (channel == nullptr)
        return E_POINTER;
    *channel = 0;
    if (Starting())
        return S_OK;
    int value = 0;
    Send(ecGetAudioChannel, reinterpret_cast<LONG_PTR>(&value));
    *channel = value;
    return S_OK;
}

HRESULT PlayerObject::DVDMenu()
{
    return slideshow_.IsActive() ? S_OK : SendAndFire(ecDvdMenu);
}

HRESULT PlayerObject::DVDTitleMenu()
{
    return slideshow_.IsActive() ? S_OK : SendAndFire(ecDvdTitleMenu);
}

HRESULT PlayerObject::VCDDef()
{
    return slideshow_.IsActive() ? S_OK : SendAndFire(ecVcdDefault);
}

HRESULT PlayerObject::VCDReturn()
{
    return slideshow_.IsActive() ? S_OK : SendAndFire(ecVcdReturn);
}

HRESULT PlayerObject::VCDNumberEnter(LONG number)
{
    if (!slideshow_.IsActive() && !Starting())
        Send(ecVcdNumberEnter, number);
    return S_OK;
}

HRESULT PlayerObject::ChangeSubtitle()
{
    return slideshow_.IsActive() ? S_OK : SendAndFire(ecChangeSubtitle, PlayerEvent::kSubtitleChange);
}

HRESULT PlayerObject::ChangeAngle()
{
    return slideshow_.IsActive() ? S_OK : SendAndFire(ecChangeAngle, PlayerEvent::kAngleChange);
}

HRESULT PlayerObject::ChangeLanguage()
{
    return slideshow_.IsActive() ? S_OK : SendAndFire(ecChangeLanguage, PlayerEvent::kLanguageChange);
}

HRESULT PlayerObject::GetSubtitle(BSTR* subtitle)
{
    return SendForText(ecGetSubtitle, subtitle);
}

HRESULT PlayerObject::GetAngle(BSTR* angle)
{
    return SendForText(ecGetAngle, angle);
}

HRESULT PlayerObject::GetAudioLang(BSTR* language)
{
    return SendForText(ecGetAudioLang, language);
}

HRESULT PlayerObject::GetTVStandard(BSTR* standard)
{
    return SendForText(ecGetOutputModeText, standard);
}

// While the engine holds a request token the caller's string stays untouched and the result is
// S_OK. GetTotalMediaTime and GetMediaTime keep the same rule.
HRESULT PlayerObject::GetCurrentMediaTime(BSTR* time)
{
    if (time == nullptr)
        return E_POINTER;
    return engine_.RequestToken() != 0 ? S_OK : SendForText(ecGetCurrentMediaTime, time);
}

HRESULT PlayerObject::GetCurrentCDTrackNumber(LONG* track)
{
    if (track == nullptr)
        return E_POINTER;
    if (Starting())
        return S_OK;
    // The caller's variable is also an input: its value seeds the local, so a command that writes
    // nothing hands the same number back. The caller therefore has to initialise it.
    int value = *track;
    Send(ecGetCurrentCdTrack, reinterpret_cast<LONG_PTR>(&value));
    *track = value;
    return S_OK;
}

HRESULT PlayerObject::GetCurrentDVDTitleChapter(BSTR* titleChapter)
{
    return SendForText(ecGetDvdTitleChapter, titleChapter);
}

HRESULT PlayerObject::GetTotalMediaTime(BSTR* time)
{
    if (time == nullptr)
        return E_POINTER;
    return engine_.RequestToken() != 0 ? S_OK : SendForText(ecGetTotalMediaTime, time);
}

// This goes through RequestGoTo instead of Send, with both texts copied out of the script's
// strings. It is ignored while an item is starting or the engine holds a request token.
HRESULT PlayerObject::SetMediaTime(BSTR titleChapter, BSTR time)
{
    if (engine_.RequestToken() == 0 && !Starting())
        engine_.RequestGoTo(std::wstring(BstrView(titleChapter)), std::wstring(BstrView(time)));
    return S_OK;
}

HRESULT PlayerObject::GetMediaTime(BSTR* time)
{
    if (time == nullptr)
        return E_POINTER;
    return engine_.RequestToken() != 0 ? S_OK : SendForText(ecGetMediaTimeText, time);
}

HRESULT PlayerObject::DVDMenuAction(LONG button, VARIANT_BOOL* handled)
{
    if (handled == nullptr)
        return E_POINTER;
    *handled = VARIANT_FALSE;
    // Any nonzero result of the command counts as handled; a starting item leaves the answer
    // false.
    if (!Starting())
        *handled = AsVariantBool(Send(ecDvdMenuAction, button) != 0);
    return S_OK;
}

HRESULT PlayerObject::GetPlaySpeed(LONG* speed)
{
    if (speed == nullptr)
        return E_POINTER;
    *speed = -1;
    if (Starting())
        return S_OK;
    int value = -1;
    Send(ecGetPlaySpeed, reinterpret_cast<LONG_PTR>(&value));
    *speed = value;
    return S_OK;
}

HRESULT PlayerObject::SetVideoZoom(LONG zoomMode, float level)
{
    // The level goes by address because a float converted to an integer parameter would lose its
    // fraction, 1.5 arriving as 1.
    if (!Starting())
        Send(ecSetVideoZoom, zoomMode, reinterpret_cast<LONG_PTR>(&level));
    return S_OK;
}

HRESULT PlayerObject::GetZoom(LONG* zoomMode)
{
    if (zoomMode == nullptr)
        return E_POINTER;
    *zoomMode = engine_.ZoomMode();
    return S_OK;
}

HRESULT PlayerObject::GetZoomLevel(float* level)
{
    if (level == nullptr)
        return E_POINTER;
    *level = engine_.ZoomFactor();
    return S_OK;
}

namespace {

// A command that writes a float through its pointer, with the default written first.
HRESULT SendForFloat(PlaybackEngine& engine, EngineCommand command, float defaultValue, float* out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = defaultValue;
    // As a free function this can't use the object's own Starting and Send, so it asks the engine
    // directly.
    if (engine.IsRequestPending())
        return S_OK;
    float value = defaultValue;
    engine.SendCommand(command, reinterpret_cast<LONG_PTR>(&value));
    *out = value;
    return S_OK;
}

} // namespace

HRESULT PlayerObject::GetAutoAspectRatio(float* ratio)
{
    return SendForFloat(engine_, ecGetAutoAspectRatio, 1.0f, ratio);
}

HRESULT PlayerObject::GetSourceAspectRatio(float* ratio)
{
    return SendForFloat(engine_, ecGetSourceAspectRatio, 1.0f, ratio);
}

// The default is 0.0, the value that SetAspectRatio takes as automatic, where the two getters
// above fall back to 1.0.
HRESULT PlayerObject::GetAspectRatio(float* ratio)
{
    return SendForFloat(engine_, ecGetAspectRatio, 0.0f, ratio);
}

HRESULT PlayerObject::SetAspectRatio(float ratio)
{
    // The engine reads the user's ratio back from the current item's record: 0.0 is
    // automatic.
    itemData_.aspectRatio = ratio;
    return S_OK;
}

HRESULT PlayerObject::GetAutoFrameRate(float* rate)
{
    return SendForFloat(engine_, ecGetAutoFrameRate, 23.97f, rate);
}

HRESULT PlayerObject::GetFailureType(LONG* type)
{
    if (type == nullptr)
        return E_POINTER;
    *type = engine_.Failure().type;
    return S_OK;
}

HRESULT PlayerObject::GetFailureName(BSTR* name)
{
    return CopyTextOrNull(engine_.Failure().name, name);
}

HRESULT PlayerObject::GetFailureUrl(BSTR* url)
{
    return CopyTextOrNull(engine_.Failure().url, url);
}

HRESULT PlayerObject::NotifyFilterPrefChange()
{
    // The engine's copy tells the other processes; the program-wide one follows quietly.
    engine_.ReloadFilterPrefs();
    filterPrefs_.Reload(false);
    return S_OK;
}

// On every failure before the final query *list is null, so the caller has nothing to release.
HRESULT PlayerObject::GetDirectShowFilterList(LONG role, BSTR majorType, BSTR subtype, IDispatch** list)
{
    if (list == nullptr)
        return E_POINTER;
    *list = nullptr;
    ComPtr<DirectShowFilterList> filters = MakeComObject<DirectShowFilterList>();
    if (!filters)
        return E_OUTOFMEMORY;
    const HRESULT hr = filters->Fill(role, std::wstring(BstrView(majorType)), std::wstring(BstrView(subtype)));
    if (FAILED(hr))
        return hr;
    // The query adds the caller's reference, and the local pointer drops its own on return,
    // leaving the caller as owner. Storing the result in an IDispatch pointer relies on the
    // requested interface deriving from IDispatch.
    return filters->QueryInterface(ILumaroDirectShowFilterList::Iid, reinterpret_cast<void**>(list));
}

HRESULT PlayerObject::ShowPictures(IDispatch* list, LONG start, VARIANT_BOOL paused, VARIANT_BOOL shuffle,
                                   VARIANT_BOOL repeat, VARIANT_BOOL background)
{
    // The flag is set before the start and isn't restored if Start fails.
    backgroundSlideshow_ = background != VARIANT_FALSE;
    // Only a video is stopped, and it is stopped before the pictures start; sound without video
    // plays on beneath them. If a slideshow is already active, or an item is starting, the engine
    // is left alone.
    if (!slideshow_.IsActive() && !Starting() && engine_.HasVideo())
        Send(ecStop, 0, 1);
    return slideshow_.Start(list, start, paused != VARIANT_FALSE, shuffle != VARIANT_FALSE, repeat != VARIANT_FALSE);
}

// Having no slideshow isn't an error: the script gets S_OK with a null list. The current item and
// the progress text are answered the same way.
HRESULT PlayerObject::GetSlideShowList(IDispatch** list)
{
    if (list == nullptr)
        return E_POINTER;
    *list = nullptr;
    return slideshow_.IsActive() ? slideshow_.GetPictureList(list) : S_OK;
}

HRESULT PlayerObject::ShowPictureAt(LONG index)
{
    if (slideshow_.IsActive())
        slideshow_.ShowAt(index);
    return S_OK;
}

HRESULT PlayerObject::RotatePicture(VARIANT_BOOL clockwise)
{
    if (slideshow_.IsActive())
        slideshow_.Rotate(clockwise != VARIANT_FALSE);
    return S_OK;
}

HRESULT PlayerObject::GetSlideShowMediaItem(ISearchResultItem** item)
{
    if (item == nullptr)
        return E_POINTER;
    *item = nullptr;
    return slideshow_.IsActive() ? slideshow_.GetCurrentItem(item) : S_OK;
}

HRESULT PlayerObject::GetSlideShowProgress(BSTR* position)
{
    if (position == nullptr)
        return E_POINTER;
    *position = nullptr;
    return slideshow_.IsActive() ? CopyTextOrNull(slideshow_.GetPositionText(), position) : S_OK;
}

// Shuffle is passed on only to an active slideshow, whereas repeat below is passed on at any time.
HRESULT PlayerObject::put_slideshowshuffle(VARIANT_BOOL shuffle)
{
    if (slideshow_.IsActive())
        slideshow_.SetShuffle(shuffle != VARIANT_FALSE);
    return S_OK;
}

HRESULT PlayerObject::get_slideshowshuffle(VARIANT_BOOL* shuffle)
{
    if (shuffle == nullptr)
        return E_POINTER;
    *shuffle = AsVariantBool(slideshow_.GetShuffle());
    return S_OK;
}

HRESULT PlayerObject::put_slideshowrepeat(VARIANT_BOOL repeat)
{
    slideshow_.SetRepeat(repeat != VARIANT_FALSE);
    return S_OK;
}

HRESULT PlayerObject::get_slideshowrepeat(VARIANT_BOOL* repeat)
{
    if (repeat == nullptr)
        return E_POINTER;
    *repeat = AsVariantBool(slideshow_.GetRepeat());
    return S_OK;
}

HRESULT PlayerObject::get_backgroundslideshow(VARIANT_BOOL* background)
{
    if (background == nullptr)
        return E_POINTER;
    *background = AsVariantBool(backgroundSlideshow_);
    return S_OK;
}

HRESULT PlayerObject::OnAspectRatioOverscanChange()
{
    // Without a frame there is nothing to adjust, and that counts as success.
    return frame_ ? frame_->ApplyScreenAspect() : S_OK;
}

HRESULT PlayerObject::IsAMGEnabled(VARIANT_BOOL* enabled)
{
    if (enabled == nullptr)
        return E_POINTER;
    *enabled = VARIANT_FALSE;
    return S_OK;
}

HRESULT PlayerObject::IsContinuouslySeekable(VARIANT_BOOL* seekable)
{
    if (seekable == nullptr)
        return E_POINTER;
    const int mode = engine_.MediaKind();
    // The engine is consulted only for a single item or a playlist that is neither starting nor
    // behind a foreground slideshow. Every other case answers true.
    if (SlideshowInForeground() || Starting() || (mode != playermodeSingle && mode != playermodePlaylist))
        *seekable = VARIANT_TRUE;
    else
        *seekable = AsVariantBool(engine_.IsContinuouslySeekable() != FALSE);
    return S_OK;
}

HRESULT PlayerObject::GetVideoPosX(LONG* x)
{
    if (x == nullptr)
        return E_POINTER;
    *x = engine_.VideoPosX();
    return S_OK;
}

HRESULT PlayerObject::GetVideoPosY(LONG* y)
{
    if (y == nullptr)
        return E_POINTER;
    *y = engine_.VideoPosY();
    return S_OK;
}

HRESULT PlayerObject::SetVideoPos(LONG x, LONG y)
{
    if (!Starting())
        Send(ecSetVideoPos, x, y);
    return S_OK;
}

HRESULT PlayerObject::SetSubtitleClearance(float share)
{
    // The order matters: the share is stored even while an item is starting, and only the redraw
    // is skipped. A false result from the store also means no redraw.
    if (StoreSubtitleClearance(share) && !Starting())
        Send(ecShowCurrentFrame);
    return S_OK;
}
