/*
 * Turns calls from the frame window, the library objects and the engine's event sink into engine
 * commands, slideshow calls and events for the pages. Most engine work goes through Send, and many
 * calls first ask Starting, so that they leave an item alone while the engine is still opening it.
 * Picture and output setters write the shared settings record and then send a command that carries
 * no value. Create binds the player to its frame, Start brings up the engine, slideshow and disc
 * lookup, Tick drives them, and Stop must come before Destroy, which deletes the object. The free
 * functions in the Player namespace forward to the same methods for a shell that holds only a
 * pointer.
 */
#include "Lumaro/player/PlayerObject.h"

#include "Lumaro/graph/PlaybackRecords.h"
#include "Lumaro/player/PlayerEvents.h"
#include "Lumaro/settings/MainSettings.h"
#include "common/TraceLog.h"
#include "common/UrlScheme.h"
#include "common/playback/PlayerFilterPrefs.h"
#include "idl/FullScreenFrameInterface.h"
#include "idl/ItemSource.h"
#include "idl/Lumaro.h"
#include "medialib/didl/MediaObject.h"
#include "platform/com/TaskMem.h"
#include "platform/devices/cd/CdAccess.h"
#include "platform/dshow/core/DeviceInterfaces.h"

#include <algorithm>
#include <new>

// The frame's window is not asked for here; Initialize does that and attaches the engine to it, so
// a player that is only constructed has no window for graph notifications.
PlayerObject::PlayerObject(IFullScreenFrame* frame) : frame_(frame), engine_(this)
{}

// References to outside objects are dropped in the body, while the engine, queue and other members
// still exist. Nothing in this body stops the threads, which is the work of Shutdown.
PlayerObject::~PlayerObject()
{
    buildList_.Reset();
    listeners_.clear();
    ClearCurrentItem();
}

void PlayerObject::Initialize(IFullScreenFrame* frame)
{
    frame_ = frame;
    frameWindow_ = nullptr;
    // Without a frame the window stays null, and the engine is attached with both null.
    if (frame_)
        frame_->GetWindow(&frameWindow_);
    engine_.Attach(frame_, frameWindow_);
}

// Hands out a face without counting a reference, since AddRef and Release do nothing here. A
// pointer got this way therefore does not keep the player alive.
HRESULT PlayerObject::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    // Several bases derive from IUnknown, so each answer is cast to one named face before it
    // becomes a void pointer; a bare this could give the wrong method table. IUnknown gives the
    // same pointer each time, which is how COM clients compare identity.
    if (riid == IUnknown::Iid || riid == ILumaroPlayer::Iid || riid == ILumaroPlayer2::Iid || riid == IDispatch::Iid)
        *object = static_cast<ILumaroPlayer2*>(this);
    else if (riid == IDispatchMemberInfo::Iid)
        // The script layer reads property kinds and optional arguments through it.
        *object = MemberInfoFace();
    else if (riid == IPlayerServices::Iid)
        *object = static_cast<IPlayerServices*>(this);
    else if (riid == IItemData::Iid)
        *object = static_cast<IItemData*>(this);
    return *object != nullptr ? S_OK : E_NOINTERFACE;
}

// Both arguments are pointer-sized integers whose meaning depends on the command: a number, or the
// address of something the engine reads or fills. The result is not always an error code either,
// as Tick tests ecTick's answer for 1.
HRESULT PlayerObject::Send(EngineCommand command, LONG_PTR inPointer, LONG_PTR inValue)
{
    // The engine's stop hands the stop position back, which the item data keeps.
    if (command == ecStop)
        return static_cast<HRESULT>(engine_.Stop(static_cast<int>(inPointer), static_cast<int>(inValue)));
    return static_cast<HRESULT>(engine_.SendCommand(command, inPointer, inValue));
}

// Gives an empty pointer when there is no frame, so callers test the result before using it.
ComPtr<ILumaro> PlayerObject::App()
{
    ComPtr<ILumaro> app;
    if (frame_)
        frame_->GetAppObject(app.GetAddressOf());
    return app;
}

// --- Host interface -------------------------------------------------------------

void PlayerObject::Destroy()
{
    delete this;
}

HRESULT PlayerObject::Start(OSDScreenMode displayMethod, const std::wstring& dataFolder,
                            const std::wstring& programFilterPrefs, const std::wstring& dataFilterPrefs)
{
    displayMethod_ = displayMethod;
    // The folder name must already end in a separator: "data/" gives "data/Images/", while "data"
    // would give "dataImages/".
    imagesFolder_ = dataFolder + L"Images/";
    // The program-wide preferences always load the two "FilterPrefs.xml" files.
    Player::InitFilterPrefs(filterPrefs_, false);
    // A failed engine start is logged and not returned. The slideshow, disc lookup and equalizer
    // still come up, and the caller gets S_OK.
    const HRESULT hr = engine_.Start(displayMethod, programFilterPrefs, dataFilterPrefs);
    if (FAILED(hr))
        GetTraceLog().Error(hr, L"Playback engine not started");
    slideshow_.StartThread(this);
    StartDiscLookup(dataFolder);
    LoadEqualizer();
    return S_OK;
}

// Narrower than QueryInterface on purpose of its contract: only the ILumaroPlayer identifier
// passes, and faces such as IItemData are refused here.
HRESULT PlayerObject::QueryPlayer(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (riid != ILumaroPlayer::Iid)
        return E_NOINTERFACE;
    return QueryInterface(riid, object);
}

HRESULT PlayerObject::FitVideoWindow()
{
    Send(ecFitVideoWindow);
    return S_OK;
}

HRESULT PlayerObject::Tick(DWORD elapsedMilliseconds)
{
    // The remainder is carried over, so the seconds do not drift: ticks of 600 ms give 600, then
    // 1200, which counts as a full second and leaves 200. One tick takes off one second at most,
    // so after 2500 the remaining 1500 makes the next tick a full second too.
    tickMilliseconds_ += elapsedMilliseconds;
    const bool fullSecond = tickMilliseconds_ >= 1000;
    if (fullSecond)
        tickMilliseconds_ -= 1000;
    if (!Starting()) {
        if (fullSecond)
            RefreshStreamHeader();
        // The engine reports a failure through this variable's address, and it is looked at only
        // when the command did not return 1. Zero beforehand means no failure if the engine writes
        // nothing.
        LONG failed = 0;
        if (Send(ecTick, static_cast<LONG_PTR>(elapsedMilliseconds), reinterpret_cast<LONG_PTR>(&failed)) == 1) {
            FireEvent(PlayerEvent::kSourceAspectRatioChanged);
        } else if (failed != 0) {
            // Playback is stopped before the event goes out, so a page that handles the failure
            // runs after the stop.
            Send(ecStop, 1, 1);
            FireEvent(PlayerEvent::kPlaybackFailure);
        }
    }
    // The slideshow gets its time even while the engine is opening an item, outside the guard
    // above.
    slideshow_.Tick(elapsedMilliseconds);
    return S_OK;
}

void PlayerObject::RefreshStreamHeader()
{
    // A playing part or playlist entry takes precedence over the item that contains it.
    ISearchResultItem* item = subItem_ ? subItem_.Get() : currentItem_.Get();
    ComPtr<IItemSource> source;
    if (item == nullptr
        || FAILED(item->QueryInterface(IItemSource::Iid, reinterpret_cast<void**>(source.GetAddressOf()))))
        return;
    // As with the class correction, another server's item stays as its server describes it.
    MediaObject* object = nullptr;
    VARIANT_BOOL local = VARIANT_FALSE;
    if (FAILED(source->GetObject(&object, nullptr)) || object == nullptr || FAILED(item->IsLocal(&local))
        || local == VARIANT_FALSE)
        return;
    MediaElement* res = object->FindElement(L"res");
    if (res == nullptr || !IsNetworkUrl(res->value.GetText()))
        return;
    // An empty title or a bit rate of 0 counts as not reported and leaves the item's own value in
    // place.
    StreamHeaderInfo header;
    Send(ecGetStreamInfo, reinterpret_cast<LONG_PTR>(&header));
    bool changed = false;
    if (MediaElement* title = object->FindElement(L"dc:title");
        title != nullptr && !header.title.empty() && header.title != title->value.GetText()) {
        title->value.SetText(header.title);
        changed = true;
    }
    // A stream of 128000 bits a second is stored as "16000". The division drops any remainder.
    if (header.bitRate != 0) {
        // The item keeps bytes a second.
        const std::wstring bytesPerSecond = std::to_wstring(header.bitRate / 8);
        if (res->GetAttribute(L"bitrate") != bytesPerSecond && SUCCEEDED(res->SetAttribute(L"bitrate", bytesPerSecond)))
            changed = true;
    }
    // Listeners are told only when a value really differs; otherwise each second of a stream would
    // announce a change.
    if (changed)
        source->NotifyChanged();
}

// Lets go of the item, queue and build list first, then ends the slideshow and disc lookup, and
// stops the engine's threads last. The object itself remains until Destroy.
HRESULT PlayerObject::Shutdown()
{
    ClearCurrentItem();
    SetQueueToNone();
    buildList_.Reset();
    slideshow_.Shutdown();
    discInfo_.Shutdown();
    engine_.StopThreads();
    return S_OK;
}

HRESULT PlayerObject::OnGraphEvent(LONG source, LONG)
{
    engine_.OnGraphNotify(source != 0, frame_);
    return S_OK;
}

HRESULT PlayerObject::OnSecondGraphEvent()
{
    engine_.OnSecondaryGraphNotify();
    return S_OK;
}

BOOL PlayerObject::PushSubtitleFrame()
{
    // The subtitle overlay comes with the Xcard picture; nothing delivers frames yet.
    return FALSE;
}

HRESULT PlayerObject::GetVideoSize(LONG* width, LONG* height)
{
    if (width == nullptr || height == nullptr)
        return E_POINTER;
    // LONG and long need not be the same type on every platform, so the engine fills its own type
    // and the values are converted afterwards.
    long w = 0;
    long h = 0;
    engine_.GetVideoSize(&w, &h);
    *width = static_cast<LONG>(w);
    *height = static_cast<LONG>(h);
    return S_OK;
}

HRESULT PlayerObject::ShowFilterPropertyPages(const GraphFilterEntry& entry)
{
    // The filters' pages have no desktop form: what a filter offers is logged.
    ComPtr<ISpecifyPropertyPages> pages;
    CAUUID ids{};
    if (!entry.filter
        || FAILED(
            entry.filter->QueryInterface(ISpecifyPropertyPages::Iid, reinterpret_cast<void**>(pages.GetAddressOf())))
        || FAILED(pages->GetPages(&ids)))
        return S_OK;
    // GetPages allocates the array and leaves it to the caller to free, even though only the fact
    // that pages exist is used.
    CoTaskMemFree(ids.pElems);
    GetTraceLog().Info((L"Property pages of " + entry.name + L" are not shown").c_str());
    return S_OK;
}

// The state written here is meant to go back to ResumeGraph. It is set to 0 first, so the caller
// has a defined value even if the engine writes none.
HRESULT PlayerObject::HaltGraph(LONG* pausedState)
{
    if (pausedState != nullptr)
        *pausedState = 0;
    Send(ecHaltGraph, reinterpret_cast<LONG_PTR>(pausedState));
    return S_OK;
}

HRESULT PlayerObject::ResumeGraph(LONG pausedState)
{
    Send(ecResumeGraph, pausedState);
    return S_OK;
}

HRESULT PlayerObject::PollDiscTimers()
{
    if (!Starting())
        Send(ecPollDiscTimers);
    return S_OK;
}

HRESULT PlayerObject::DvdMouseMove(LONG x, LONG y)
{
    if (!Starting())
        Send(ecDvdMouseMove, x, y);
    return S_OK;
}

HRESULT PlayerObject::DvdMouseClick(LONG x, LONG y)
{
    if (!Starting())
        Send(ecDvdMouseClick, x, y);
    return S_OK;
}

// The field is a reference into the settings record, so the value is kept even when an opening
// item prevents the command. With another display method nothing is stored at all.
HRESULT PlayerObject::SetXcardPictureValue(DWORD& field, LONG value)
{
    if (displayMethod_ != osmXcard)
        return S_OK;
    // Clamping comes before the unsigned conversion: -5 becomes 0 and 1200 becomes 1000, whereas
    // -5 converted directly would be 4294967291.
    field = static_cast<DWORD>(std::clamp<LONG>(value, 0, 1000));
    if (!Starting())
        Send(ecApplyXcardPicture);
    return S_OK;
}

HRESULT PlayerObject::SetXcardSaturation(LONG value)
{
    return SetXcardPictureValue(Settings::MainProcessRecord().xcardSaturation, value);
}

HRESULT PlayerObject::SetXcardContrast(LONG value)
{
    return SetXcardPictureValue(Settings::MainProcessRecord().xcardContrast, value);
}

HRESULT PlayerObject::SetXcardBrightness(LONG value)
{
    return SetXcardPictureValue(Settings::MainProcessRecord().xcardBrightness, value);
}

// The mode travels with the command and is not stored here, so a call made while an item is
// opening leaves no trace.
HRESULT PlayerObject::SetXcardAudioMode(LONG value)
{
    if (!Starting())
        Send(ecXcardReseek, value);
    return S_OK;
}

HRESULT PlayerObject::SetXcardOutputMode(LONG value)
{
    if (!Starting())
        Send(ecSetXcardOutputMode, value);
    return S_OK;
}

// SetXcardOutputMode does not write the settings record, so a new mode has to be in the record
// before this call.
HRESULT PlayerObject::ApplyXcardOutputMode()
{
    return SetXcardOutputMode(static_cast<LONG>(Settings::MainProcessRecord().xcardOutputMode));
}

// The choice is recorded for every display method, and only the Xcard output is told to apply it.
HRESULT PlayerObject::SetTvAspect(LONG value)
{
    Settings::MainProcessRecord().tvAspect = static_cast<TVAspect>(value);
    if (displayMethod_ == osmXcard)
        Send(ecApplyXcardOutput);
    return S_OK;
}

// Unlike the Xcard values, these are stored without a range check. A negative setting keeps its
// bit pattern: -10 is held as 4294967286 and reads as -10 again when cast back to LONG.
HRESULT PlayerObject::SetOverlayValue(DWORD& field, LONG value)
{
    if (displayMethod_ != osmOverlay)
        return S_OK;
    field = static_cast<DWORD>(value);
    if (!Starting())
        Send(ecApplyColorControls);
    return S_OK;
}

HRESULT PlayerObject::SetOverlaySaturation(LONG value)
{
    return SetOverlayValue(Settings::MainProcessRecord().overlaySaturation, value);
}

HRESULT PlayerObject::SetOverlayContrast(LONG value)
{
    return SetOverlayValue(Settings::MainProcessRecord().overlayContrast, value);
}

HRESULT PlayerObject::SetOverlayBrightness(LONG value)
{
    return SetOverlayValue(Settings::MainProcessRecord().overlayBrightness, value);
}

HRESULT PlayerObject::SetOverlaySharpness(LONG value)
{
    return SetOverlayValue(Settings::MainProcessRecord().overlaySharpness, value);
}

HRESULT PlayerObject::SetOverlayHue(LONG value)
{
    return SetOverlayValue(Settings::MainProcessRecord().overlayHue, value);
}

HRESULT PlayerObject::SetOverlayGamma(LONG value)
{
    return SetOverlayValue(Settings::MainProcessRecord().overlayGamma, value);
}

HRESULT PlayerObject::SetFlipVideo(LONG value)
{
    Settings::MainProcessRecord().flipVideo = static_cast<DWORD>(value);
    if (!Starting())
        Send(ecApplyTranscoderSetting);
    return S_OK;
}

// A slideshow running behind music counts as activity too, as does an item still being opened;
// only then is the engine asked.
BOOL PlayerObject::IsQuiet()
{
    if (slideshow_.IsActive() || Starting())
        return FALSE;
    return engine_.IsScreenFree();
}

HRESULT PlayerObject::PlaySideVideo(const wchar_t* path)
{
    Send(ecPlaySideGraph, reinterpret_cast<LONG_PTR>(path));
    return S_OK;
}

// Closing also resumes the main output, which sends a command only with the Xcard display method.
HRESULT PlayerObject::CloseSideVideo()
{
    Send(ecCloseSideGraph);
    return Resume(0);
}

BOOL PlayerObject::MaySoundUi()
{
    if (Settings::MainProcessRecord().mute != 0)
        return FALSE;
    return engine_.IsUiSoundAllowed();
}

// Kind 1 asks for the slideshow's picture and kind 0 for the playing media. Outputs that do not
// apply are left as they were, still with S_OK, so the caller must initialize all three.
HRESULT PlayerObject::GetNowPlayingSource(LONG kind, std::wstring* resource, std::wstring* partResource, BOOL* starting)
{
    if (resource == nullptr || partResource == nullptr || starting == nullptr)
        return E_POINTER;
    if (kind == 1) {
        if (slideshow_.IsActive())
            *resource = slideshow_.GetCurrentPictureUrl();
        return S_OK;
    }
    if (kind != 0 || engine_.IsStopped())
        return S_OK;
    *resource = resource_;
    // A disc's part that plays, else a playlist's item.
    *partResource = PlayingPartResource();
    if (partResource->empty() && engine_.MediaKind() == playermodePlaylist && queue_) {
        Bstr res;
        if (SUCCEEDED(queue_.List()->GetPropertyStringValue(Bstr(L"res").Get(), &res)))
            *partResource = std::wstring(res.view());
    }
    *starting = Starting() ? TRUE : FALSE;
    return S_OK;
}

HRESULT PlayerObject::Render(LONG width, LONG height, float pixelAspect, PlayerPictures* pictures)
{
    if (pictures == nullptr)
        return E_POINTER;
    slideshow_.Render(width, height, pixelAspect, pictures);
    return S_OK;
}

HRESULT PlayerObject::ReleaseTextures()
{
    slideshow_.ReleaseTextures();
    return S_OK;
}

HRESULT PlayerObject::GetTvFrameSize(LONG* width, LONG* height)
{
    Send(ecGetTvFrameSize, reinterpret_cast<LONG_PTR>(width), reinterpret_cast<LONG_PTR>(height));
    return S_OK;
}

HRESULT PlayerObject::SetOutputGeometry(LONG screenWidth, LONG screenHeight, LONG outputWidth, LONG outputHeight,
                                        float aspect)
{
    slideshow_.SetOutputGeometry(screenWidth, screenHeight, outputWidth, outputHeight, aspect);
    return S_OK;
}

BOOL PlayerObject::Paint(DeviceContext* context)
{
    return slideshow_.Paint(context) ? TRUE : FALSE;
}

BOOL PlayerObject::PaintToBuffer(void* destination, LONG width, LONG height)
{
    return slideshow_.PaintToBuffer(destination, width, height) ? TRUE : FALSE;
}

HRESULT PlayerObject::Suspend()
{
    // The side video goes first because closing it resumes the Xcard output; in the other order
    // that resume would follow the suspend.
    CloseSideVideo();
    Send(ecSuspend);
    return S_OK;
}

HRESULT PlayerObject::Resume(LONG reopen)
{
    if (displayMethod_ == osmXcard)
        Send(ecResumeXcard, reopen);
    return S_OK;
}

// --- Player services -------------------------------------------------------------

HRESULT PlayerObject::GetDriveItem(BSTR drivePath, LONG* kind, ISearchResultItem** item)
{
    // Cleared before the check of kind, so an early return never leaves a stale pointer. A null
    // item is allowed and asks for the disc kind alone.
    if (item != nullptr)
        *item = nullptr;
    if (kind == nullptr)
        return E_POINTER;
    Bstr label;
    Bstr identity;
    DiscDataBlock data{};
    // The stream of a CD that plays holds its drive, whose table of contents cannot be
    // read meanwhile: detection is told which drive that is.
    Bstr playingCd;
    GetCdDrivePath(&playingCd);
    const HRESULT hr = DetectDisc(drivePath, kind, playingCd.Get(), &label, &identity, &data);
    if (FAILED(hr) || item == nullptr)
        return hr;
    return MakeDiscItem(drivePath, *kind, identity.Get(), &data, label.Get(), item);
}

// S_OK with a null string means that no CD is playing. Otherwise the caller owns the new string
// and must free it.
HRESULT PlayerObject::GetCdDrivePath(BSTR* path)
{
    if (path == nullptr)
        return E_POINTER;
    *path = nullptr;
    if (engine_.MediaKind() == playermodeCD && !resource_.empty())
        *path = SysAllocString(resource_.c_str());
    return S_OK;
}

// Duplicates are not filtered: a listener added twice has two entries and needs two calls of
// RemoveListener, which erases the first match and also answers S_OK when there is none.
HRESULT PlayerObject::AddListener(IDriveChangeListener* listener)
{
    if (listener == nullptr)
        return E_INVALIDARG;
    listeners_.emplace_back(listener);
    return S_OK;
}

HRESULT PlayerObject::RemoveListener(IDriveChangeListener* listener)
{
    const auto found =
        std::find_if(listeners_.begin(), listeners_.end(),
                     [listener](const ComPtr<IDriveChangeListener>& held) { return held.Get() == listener; });
    if (found != listeners_.end())
        listeners_.erase(found);
    return S_OK;
}

HRESULT PlayerObject::FireEvent(BSTR name)
{
    // The cast picks the overload for constant text; without it the call would choose this method
    // again and recurse without end.
    return FireEvent(static_cast<const wchar_t*>(name));
}

// --- Event sink ------------------------------------------------------------------

HRESULT PlayerObject::RestoreOutput()
{
    // Display method 0 draws in software: the frame draws its layers again.
    if (displayMethod_ == osmOverlay)
        return frame_ ? frame_->InvalidateLayers() : S_OK;
    if (displayMethod_ == osmXcard)
        return Resume(0);
    // For any remaining display method the result is its own number, not a status made for the
    // caller.
    return static_cast<HRESULT>(displayMethod_);
}

HRESULT PlayerObject::FireEvent(const wchar_t* name)
{
    return frame_ && name ? frame_->FireEvent(name) : S_OK;
}

HRESULT PlayerObject::GetDevice(IDirect3DDevice9** device)
{
    if (device == nullptr)
        return E_POINTER;
    *device = nullptr;
    return frame_ ? frame_->GetDevice(device) : E_FAIL;
}

HRESULT PlayerObject::GetOverscan(float* left, float* right, float* top, float* bottom)
{
    // The frame takes its arguments as left, top, right, bottom, while this method has right
    // before top. Passing them straight through would swap two edges.
    return frame_ ? frame_->GetVideoOverscanFractions(left, top, right, bottom) : E_FAIL;
}

HRESULT PlayerObject::GetMediaData(ISearchResultItem* item, ISearchResultItemData** data)
{
    if (data == nullptr)
        return E_POINTER;
    *data = nullptr;
    ComPtr<ILumaro> app = App();
    return app ? app->GetMediaData(item, VARIANT_TRUE, data) : E_FAIL;
}

// --- Creation and the shell's calls --------------------------------------------------

namespace Player {

// The non-throwing new turns a failed allocation into a null pointer, so *player is null when
// E_OUTOFMEMORY is returned.
HRESULT Create(IFullScreenFrame* frame, PlayerObject** player)
{
    if (player == nullptr)
        return E_POINTER;
    *player = new (std::nothrow) PlayerObject(frame);
    if (*player == nullptr)
        return E_OUTOFMEMORY;
    (*player)->Initialize(frame);
    return S_OK;
}

// Accepts null, unlike the other functions here, which use the pointer unchecked. The player is
// deleted at once, whatever references others still hold.
void Destroy(PlayerObject* player)
{
    if (player != nullptr)
        static_cast<PlayerHostInterface*>(player)->Destroy();
}

HRESULT Start(PlayerObject* player, OSDScreenMode displayMethod, const std::wstring& dataFolder,
              const std::wstring& programFilterPrefs, const std::wstring& dataFilterPrefs)
{
    return player->Start(displayMethod, dataFolder, programFilterPrefs, dataFilterPrefs);
}

void Stop(PlayerObject* player)
{
    player->Shutdown();
}

void PlayPath(PlayerObject* player, const std::wstring& path, LONG flag)
{
    // A single path becomes a list of one; the dialog's text already is a list.
    std::wstring list = path;
    // The first null ends the path and the second ends the list. The text's length is explicit, so
    // nulls already between the dialog's entries survive the copy.
    list.push_back(L'\0');
    list.push_back(L'\0');
    player->PlayPath(list.c_str(), flag);
}

std::vector<GraphFilterEntry> GetGraphFilters(PlayerObject* player)
{
    return player->GetGraphFilters();
}

void ShowFilterPropertyPages(PlayerObject* player, const GraphFilterEntry& entry)
{
    player->ShowFilterPropertyPages(entry);
}

void PlayDriveLetter(PlayerObject* player, const std::wstring& mountPoint)
{
    player->PlayDriveLetter(mountPoint);
}

void AutoPlay(PlayerObject* player, const std::wstring& mountPoint, LONG flag)
{
    player->PlayDriveOrScan(mountPoint, flag);
}

void OnDriveInserted(PlayerObject* player, const std::wstring& mountPoint)
{
    player->OnDriveInserted(mountPoint);
}

void OnDriveMediaChanged(PlayerObject* player, const std::wstring& mountPoint)
{
    player->OnDriveMediaChanged(mountPoint);
}

void Suspend(PlayerObject* player)
{
    player->Suspend();
}

void Resume(PlayerObject* player, LONG value)
{
    // This is the Resume that takes a value and concerns the Xcard output; the one without
    // arguments belongs to the script interface.
    static_cast<PlayerHostInterface*>(player)->Resume(value);
}
}

// Works on the CD layer as a whole and needs no player. Each result other than kCdSuccess becomes
// E_FAIL, so the particular cause is not passed on.
HRESULT StartCdAccess()
{
    return CdAccessStartup() == kCdSuccess ? S_OK : E_FAIL;
}

void StopCdAccess()
{
    CdAccessShutdown();
}
