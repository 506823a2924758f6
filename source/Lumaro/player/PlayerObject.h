#pragma once
// The one player of the main program. Page scripts see its ILumaroPlayer face (named
// item "player"), the host window and the frame its PlayerHostInterface, the library
// objects its IPlayerServices, the engine and the slideshow its IPlayerEventSink, and
// the play queue its IItemData face. It is not reference counted: it lives from
// Player::Create to PlayerHostInterface::Destroy whatever references others take.
// Every call runs on the UI thread but the sink's and the equalizer copy; a call that
// would disturb an item being started does nothing while the engine opens one.
#include "Lumaro/library/HostInterfaces.h"
#include "Lumaro/player/ItemList.h"
#include "Lumaro/player/PlayQueue.h"
#include "Lumaro/player/PlayerEventSink.h"
#include "Lumaro/player/PlayerHostInterface.h"
#include "Lumaro/player/disc/DiscInfo.h"
#include "Lumaro/player/engine/EnginePlayer.h"
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "Lumaro/player/slideshow/Slideshow.h"
#include "common/playback/FilterPrefs.h"
#include "idl/ListDataSource.h"
#include "idl/LumaroPlayer.h"
#include "platform/com/ComPtr.h"
#include "platform/fs/Drives.h"
#include "platform/kernel/CriticalSection.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct ILumaro;
struct IFullScreenFrame;

// The values read from the library when an item starts.
struct CurrentItemData {
    LONG resumeSeconds = 0;
    LONG rotation = 0;
    int aviDecode = 0;
    float aspectRatio = 0.0f;
    float frameRate = 0.0f;
    ComPtr<ISearchResultItemData> itemData;
    ComPtr<ILumaroBookmarks> bookmarks;
    ComPtr<IStream> dvdState;
};

inline constexpr int kEqualizerBands = 11;

class PlayerObject : public DispatchImpl<ILumaroPlayer2, LumaroPlayer2Dispatch>,
                     public PlayerHostInterface,
                     public IPlayerServices,
                     public IPlayerEventSink,
                     public IItemData,
                     public EnginePlayer {
public:
    explicit PlayerObject(IFullScreenFrame* frame);
    virtual ~PlayerObject();
    PlayerObject(const PlayerObject&) = delete;
    PlayerObject& operator=(const PlayerObject&) = delete;

    // Binds the player to the frame: its window receives the graphs' notifications.
    void Initialize(IFullScreenFrame* frame);
    IFullScreenFrame* Frame() const { return frame_; }
    OSDScreenMode DisplayMethod() const { return displayMethod_; }
    PlaybackEngine& Engine() { return engine_; }
    // The program-wide filter preferences ("FilterPrefs.xml" whatever the display
    // method), loaded by Start; the media probe's graphs follow them.
    FilterPrefs& ProgramFilterPrefs() { return filterPrefs_; }
    // The filters of the playback graph; none, as the graph layer lists none.
    virtual std::vector<GraphFilterEntry> GetGraphFilters() { return {}; }

    // IUnknown, on every face: answers IUnknown, ILumaroPlayer, ILumaroPlayer2 and
    // IDispatch with the dual face, IPlayerServices and IItemData; AddRef and Release do
    // nothing and answer 0.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return 0; }
    ULONG Release() override { return 0; }

    // ILumaroPlayer and ILumaroPlayer2.
    HRESULT get_PlayerMode(LONG* mode) override;
    HRESULT get_res(BSTR* res) override;
    HRESULT GetDriveType(BSTR path, LONG* type) override;
    HRESULT PlayDrive(ISearchResultItem* item, PlayStartMethod startMethod, LONG playKinds) override;
    HRESULT PlayCDTrack(ISearchResultItem* item, LONG track) override;
    HRESULT PlayDVDChapter(ISearchResultItem* item, LONG chapter) override;
    HRESULT Play(ISearchResultItem* item, AviDecode aviDecode, PlayStartMethod startMethod) override;
    HRESULT MountImage(ISearchResultItem* item) override;
    HRESULT StartQueue() override;
    HRESULT StartQueuePlaylist(ILumaroPlaylist* list) override;
    HRESULT StopQueue() override;
    HRESULT GetQueue(ILumaroPlaylist** queue) override;
    HRESULT QueueList(IDispatch* list) override;
    HRESULT PlayQueue(LONG index) override;
    HRESULT GetQueueIndex(ISearchResultItem* item, LONG* index) override;
    HRESULT GetLoadingProgress(LONG* percent) override;
    HRESULT IsBroadcasting(VARIANT_BOOL* broadcasting) override;
    HRESULT CaptureVideo(BSTR folder, BSTR name, BSTR* path) override;
    HRESULT get_playing(VARIANT_BOOL* playing) override;
    HRESULT get_startingplay(VARIANT_BOOL* starting) override;
    HRESULT get_playingvideo(VARIANT_BOOL* video) override;
    HRESULT get_paused(VARIANT_BOOL* paused) override;
    HRESULT get_scanning(VARIANT_BOOL* scanning) override;
    HRESULT get_slideshow(VARIANT_BOOL* active) override;
    HRESULT Stop(VARIANT_BOOL removeNowPlaying) override;
    HRESULT StopSlideShow() override;
    HRESULT Pause() override;
    HRESULT Resume() override;
    HRESULT ChangeOutputMode() override;
    HRESULT ChangeTVStandard() override;
    HRESULT Skip(LONG seconds) override;
    HRESULT Replay(LONG seconds) override;
    HRESULT Scan(VARIANT_BOOL forward) override;
    HRESULT Previous() override;
    HRESULT Next() override;
    HRESULT Step() override;
    HRESULT Slow() override;
    HRESULT get_muted(VARIANT_BOOL* muted) override;
    HRESULT Unmute() override;
    HRESULT Mute() override;
    HRESULT GetVolume(LONG* volume) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT ChangeAudioChannel() override;
    HRESULT DVDMenu() override;
    HRESULT DVDTitleMenu() override;
    HRESULT VCDDef() override;
    HRESULT VCDReturn() override;
    HRESULT VCDNumberEnter(LONG number) override;
    HRESULT ChangeSubtitle() override;
    HRESULT ChangeAngle() override;
    HRESULT ChangeLanguage() override;
    HRESULT GetAudioChannel(LONG* channel) override;
    HRESULT GetSubtitle(BSTR* subtitle) override;
    HRESULT GetAngle(BSTR* angle) override;
    HRESULT GetAudioLang(BSTR* language) override;
    HRESULT GetTVStandard(BSTR* standard) override;
    HRESULT GetCurrentMediaTime(BSTR* time) override;
    HRESULT GetCurrentCDTrackNumber(LONG* track) override;
    HRESULT GetCurrentDVDTitleChapter(BSTR* titleChapter) override;
    HRESULT GetTotalMediaTime(BSTR* time) override;
    HRESULT SetMediaTime(BSTR titleChapter, BSTR time) override;
    HRESULT GetMediaTime(BSTR* time) override;
    HRESULT GetMediaItem(ISearchResultItem** item) override;
    HRESULT GetMediaItemAVIDecode(LONG* aviDecode) override;
    HRESULT GetMediaItemData(ISearchResultItemData** data) override;
    HRESULT GetSubMediaItem(ISearchResultItem** item) override;
    HRESULT GetSubMediaItemList(IDispatch** list) override;
    HRESULT GetPlayerMode(LONG* mode) override;
    HRESULT DVDMenuAction(LONG button, VARIANT_BOOL* handled) override;
    HRESULT GetPlaySpeed(LONG* speed) override;
    HRESULT SetVideoZoom(LONG zoomMode, float level) override;
    HRESULT GetZoom(LONG* zoomMode) override;
    HRESULT GetZoomLevel(float* level) override;
    HRESULT GetAutoAspectRatio(float* ratio) override;
    HRESULT GetSourceAspectRatio(float* ratio) override;
    HRESULT GetAspectRatio(float* ratio) override;
    HRESULT SetAspectRatio(float ratio) override;
    HRESULT GetAutoFrameRate(float* rate) override;
    HRESULT GetFailureType(LONG* type) override;
    HRESULT GetFailureName(BSTR* name) override;
    HRESULT GetFailureUrl(BSTR* url) override;
    HRESULT NotifyFilterPrefChange() override;
    HRESULT GetDirectShowFilterList(LONG role, BSTR majorType, BSTR subtype, IDispatch** list) override;
    HRESULT ShowPictures(IDispatch* list, LONG start, VARIANT_BOOL paused, VARIANT_BOOL shuffle, VARIANT_BOOL repeat,
                         VARIANT_BOOL background) override;
    HRESULT GetSlideShowList(IDispatch** list) override;
    HRESULT ShowPictureAt(LONG index) override;
    HRESULT RotatePicture(VARIANT_BOOL clockwise) override;
    HRESULT GetSlideShowMediaItem(ISearchResultItem** item) override;
    HRESULT GetSlideShowProgress(BSTR* position) override;
    HRESULT put_shuffle(VARIANT_BOOL shuffle) override;
    HRESULT get_shuffle(VARIANT_BOOL* shuffle) override;
    HRESULT put_slideshowshuffle(VARIANT_BOOL shuffle) override;
    HRESULT get_slideshowshuffle(VARIANT_BOOL* shuffle) override;
    HRESULT put_slideshowrepeat(VARIANT_BOOL repeat) override;
    HRESULT get_slideshowrepeat(VARIANT_BOOL* repeat) override;
    HRESULT put_repeatsingle(VARIANT_BOOL repeat) override;
    HRESULT get_repeatsingle(VARIANT_BOOL* repeat) override;
    HRESULT put_repeatlist(VARIANT_BOOL repeat) override;
    HRESULT get_repeatlist(VARIANT_BOOL* repeat) override;
    HRESULT OnAspectRatioOverscanChange() override;
    HRESULT GetLastBookmark(BSTR* name) override;
    HRESULT IsInVideoPlaylistTransition(VARIANT_BOOL* transition) override;
    HRESULT IsQueryingItemMetaData(VARIANT_BOOL* querying) override;
    HRESULT IsAMGEnabled(VARIANT_BOOL* enabled) override;
    HRESULT get_buildinglist(VARIANT_BOOL* building) override;
    HRESULT GetBuildList(ILumaroPlaylist** list) override;
    HRESULT StartBuildList(ILumaroPlaylist* list) override;
    HRESULT StopBuildList() override;
    HRESULT AddItemToBuildList(ISearchResultItem* item) override;
    HRESULT AddListToBuildList(IDispatch* list) override;
    HRESULT GetDriveInserted(BSTR* drive) override;
    HRESULT get_backgroundslideshow(VARIANT_BOOL* background) override;
    HRESULT IsEqualizerEnabled(VARIANT_BOOL* enabled) override;
    HRESULT ResetEqualizer() override;
    HRESULT GetEqualizerName(BSTR* name) override;
    HRESULT SetEqualizerName(BSTR name) override;
    HRESULT GetEqualizerGain(LONG band, float* gain) override;
    HRESULT SetEqualizerGain(LONG band, float gain) override;
    HRESULT IsContinuouslySeekable(VARIANT_BOOL* seekable) override;
    HRESULT GetVideoPosX(LONG* x) override;
    HRESULT GetVideoPosY(LONG* y) override;
    HRESULT SetVideoPos(LONG x, LONG y) override;
    HRESULT SetSubtitleClearance(float share) override;

    // PlayerHostInterface.
    void Destroy() override;
    HRESULT Start(OSDScreenMode displayMethod, const std::wstring& dataFolder, const std::wstring& programFilterPrefs,
                  const std::wstring& dataFilterPrefs) override;
    HRESULT QueryPlayer(REFIID riid, void** object) override;
    HRESULT FitVideoWindow() override;
    HRESULT Tick(DWORD elapsedMilliseconds) override;
    HRESULT Shutdown() override;
    HRESULT OnGraphEvent(LONG source, LONG parameter) override;
    HRESULT OnSecondGraphEvent() override;
    BOOL PushSubtitleFrame() override;
    HRESULT GetVideoSize(LONG* width, LONG* height) override;
    HRESULT ShowFilterPropertyPages(const GraphFilterEntry& entry) override;
    HRESULT HaltGraph(LONG* pausedState) override;
    HRESULT ResumeGraph(LONG pausedState) override;
    HRESULT Reserved() override { return S_OK; }
    HRESULT PollDiscTimers() override;
    HRESULT DvdMouseMove(LONG x, LONG y) override;
    HRESULT DvdMouseClick(LONG x, LONG y) override;
    HRESULT SetXcardSaturation(LONG value) override;
    HRESULT SetXcardContrast(LONG value) override;
    HRESULT SetXcardBrightness(LONG value) override;
    HRESULT SetXcardAudioMode(LONG value) override;
    HRESULT SetXcardOutputMode(LONG value) override;
    HRESULT ApplyXcardOutputMode() override;
    HRESULT SetTvAspect(LONG value) override;
    HRESULT SetOverlaySaturation(LONG value) override;
    HRESULT SetOverlayContrast(LONG value) override;
    HRESULT SetOverlayBrightness(LONG value) override;
    HRESULT SetOverlaySharpness(LONG value) override;
    HRESULT SetOverlayHue(LONG value) override;
    HRESULT SetOverlayGamma(LONG value) override;
    HRESULT SetFlipVideo(LONG value) override;
    HRESULT OnDriveMediaChanged(const std::wstring& mountPoint) override;
    HRESULT OnDriveInserted(const std::wstring& mountPoint) override;
    HRESULT PlayDriveOrScan(const std::wstring& mountPoint, LONG scan) override;
    BOOL IsQuiet() override;
    HRESULT PlaySideVideo(const wchar_t* path) override;
    HRESULT CloseSideVideo() override;
    BOOL MaySoundUi() override;
    BOOL IsInVideoTransition() override { return videoTransition_ ? TRUE : FALSE; }
    HRESULT GetNowPlayingSource(LONG kind, std::wstring* resource, std::wstring* partResource, BOOL* starting) override;
    HRESULT Render(LONG width, LONG height, float pixelAspect, PlayerPictures* pictures) override;
    HRESULT ReleaseTextures() override;
    HRESULT GetTvFrameSize(LONG* width, LONG* height) override;
    HRESULT SetOutputGeometry(LONG screenWidth, LONG screenHeight, LONG outputWidth, LONG outputHeight,
                              float aspect) override;
    BOOL Paint(DeviceContext* context) override;
    BOOL PaintToBuffer(void* destination, LONG width, LONG height) override;
    HRESULT Suspend() override;
    HRESULT Resume(LONG reopen) override;
    HRESULT OnDiscInfoReady() override;
    HRESULT PlayQueueIndex(LONG position) override;
    HRESULT PlayPath(const wchar_t* paths, LONG unlistedAsMedia) override;
    HRESULT PlayDriveLetter(const std::wstring& mountPoint) override;

    // IPlayerServices.
    HRESULT GetDriveItem(BSTR drivePath, LONG* kind, ISearchResultItem** item) override;
    HRESULT GetCdDrivePath(BSTR* path) override;
    HRESULT DetectDisc(BSTR drivePath, LONG* kind, BSTR playingCdDrive, BSTR* label, BSTR* identity,
                       DiscDataBlock* data) override;
    HRESULT MakeDiscItem(BSTR drivePath, LONG kind, BSTR identity, const DiscDataBlock* data, BSTR label,
                         ISearchResultItem** item) override;
    HRESULT AddListener(IDriveChangeListener* listener) override;
    HRESULT RemoveListener(IDriveChangeListener* listener) override;
    HRESULT FillMetadata(IUnknown* item) override;
    HRESULT FireEvent(BSTR name) override;

    // IPlayerEventSink.
    HRESULT RestoreOutput() override;
    HRESULT FireEvent(const wchar_t* name) override;
    OSDScreenMode GetDisplayMethod() override { return displayMethod_; }
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetOverscan(float* left, float* right, float* top, float* bottom) override;
    HRESULT GetMediaData(ISearchResultItem* item, ISearchResultItemData** data) override;
    void EndBackgroundSlideshow() override { backgroundSlideshow_ = false; }

    // IItemData: the play queue's edits.
    HRESULT ItemRemoved(LONG index) override;
    HRESULT ItemInserted(LONG index) override;
    HRESULT ItemChanged(LONG) override { return S_OK; }
    HRESULT ItemMovedUp(LONG index) override;
    HRESULT ItemMovedDown(LONG index) override;

    // EnginePlayer.
    void ReadCurrentItemData() override;
    int DefaultPlayMode() override { return itemData_.aviDecode; }
    LONG PendingStartSeconds() override { return itemData_.resumeSeconds; }
    bool GetSavedDvdState(IStream** state) override;
    bool IsRepeatSingle() override { return repeatSingle_ != VARIANT_FALSE; }
    void SetRepeatSingle(bool on) override { repeatSingle_ = on ? VARIANT_TRUE : VARIANT_FALSE; }
    bool IsRepeatList() override { return repeatList_ != VARIANT_FALSE; }
    float UserAspectRatio() override { return itemData_.aspectRatio; }
    void CopyEqualizerGains(float gains[kEqualizerBands]) override;
    void SetLastBookmark(const std::wstring& name) override { lastBookmark_ = name; }
    bool TakeQueueItem(int index, std::wstring* path) override;
    void AdvanceQueue() override;
    void MakeDiscPartCurrent(int title, int chapter) override;
    void StoreStopPosition(std::int64_t position, IStream* dvdState) override;
    bool LookUpDvd(const std::wstring& path, const std::wstring& discId) override;
    bool LookUpCd(const std::wstring& path, const std::wstring& discId) override;
    std::vector<Drive> Drives() override;

    // The per-item values read at the start of the current item.
    const CurrentItemData& ItemData() const { return itemData_; }

    // The machine's drives, which tell the optical drives apart (by default the mount
    // table with the optical drives that have nothing mounted); tests give their own.
    void UseDriveList(std::function<std::vector<Drive>()> list) { driveList_ = std::move(list); }
    // The local time (an OLE automation date) that ages the disc lookup's recent discs.
    void UseDiscLookupTime(std::function<double()> now) { discInfo_.SetNowSource(std::move(now)); }

protected:
    // True while the engine opens an item: most calls then do nothing.
    virtual bool Starting() const { return engine_.IsRequestPending(); }

private:
    bool SlideshowInForeground() const { return slideshow_.IsActive() && !backgroundSlideshow_; }
    // Previous and Next: a slideshow in front takes the move and one behind the music
    // resumes; true when the move is done before the engine (also while a play starts).
    bool MoveTakenBeforeEngine(bool forward);
    HRESULT Send(EngineCommand command, LONG_PTR inPointer = 0, LONG_PTR inValue = 0);
    // Guarded command that fires `event` after it returned (none when null).
    HRESULT SendAndFire(EngineCommand command, const wchar_t* event = nullptr);
    // A command whose text result goes to *text (left as it is when nothing answers).
    HRESULT SendForText(EngineCommand command, BSTR* text);
    ComPtr<ILumaro> App();
    // The text, or null when it is empty.
    static HRESULT CopyTextOrNull(const std::wstring& text, BSTR* out);

    // Item resolution and play requests.
    HRESULT PlaySingleItem(ISearchResultItem* item, int aviDecode, int startMethod);
    // remote: the item came from another server, so the engine opens only a web address.
    HRESULT StartItemRequest(const std::wstring& resource, const std::wstring& mediaClass, bool broadcast,
                             bool remote, int aviDecode, int startMethod);
    HRESULT StartDvdRequest(const std::wstring& path, int chapter, int startMethod);
    HRESULT StartVideoCdRequest(const std::wstring& path);
    HRESULT StartAudioCdRequest(const std::wstring& path, int track, int startMethod);
    HRESULT StartRequest(PlayRequest& request);
    void CorrectItemClass(bool hasVideo);
    void MakeCurrent(ISearchResultItem* item, int aviDecode);
    // The queue the later play-queue code keeps; Play hands it items while it exists.
    HRESULT AppendToQueue(ISearchResultItem* item, int aviDecode, int startMethod);
    void SetQueueToNone();
    HRESULT ScanFolder(std::wstring folder, LONG playKinds);
    HRESULT ShowPictureItems(const std::vector<std::wstring>& paths, LONG start);

    // Current item data.
    void ClearCurrentItem();

    // Equalizer.
    void LoadEqualizer();
    void WriteEqualizer();

    // Once a second: a network stream's title and bit rate into the playing item.
    void RefreshStreamHeader();
    DWORD tickMilliseconds_ = 0;

    // Drives and discs (PlayerDiscs.cpp).
    struct PendingMount {
        bool active = false;
        // The library object of the mounted image.
        std::int64_t objectId = -1;
        ULONGLONG startedAt = 0;
    };
    void StartDiscLookup(const std::wstring& dataFolder);
    void PostDiscInfoReady();
    void NotifyDriveListeners();
    // The disc lookup's answer for a disc in a drive: whether the library search ran;
    // the library's object of the disc, when found, goes to *object. Unless libraryOnly,
    // a disc the library does not know is queued for the CD database.
    bool LookUpDisc(const std::wstring& path, const std::wstring& identity, bool isCd, const BYTE* toc,
                    bool libraryOnly, std::unique_ptr<MediaObject>* object);
    // Makes the found disc object the current (drive) item and its tracks or chapters
    // the sub-item list.
    void BuildDiscItems(std::unique_ptr<MediaObject> found, bool isCd, const BYTE* toc, const std::wstring& resource);
    HRESULT DriveItemFromObject(std::unique_ptr<MediaObject> object, const std::wstring& path,
                                const std::wstring& label, ISearchResultItem** item);
    // Replaces the entries of the sub-item list that exists, else makes a new one.
    void SetSubItemList(std::vector<std::unique_ptr<MediaObject>> objects);
    // The resource of part index of the disc that plays; empty when there is none.
    std::wstring DiscPartResource(int index);
    // The resource of the disc part that plays; empty when none does.
    std::wstring PlayingPartResource();
    // Part index becomes the part that plays (none when out of range).
    void MakeDiscPartCurrentAt(int index);
    // The drive part of a CD resource ("…/Track02.cda" gives the drive).
    static std::wstring CdDrivePathOf(const std::wstring& resource);
    bool IsOpticalDrive(const std::wstring& path);
    // A local library item's object id, else -1.
    static std::int64_t LocalObjectId(ISearchResultItem* item);
    // A local library item's object id without disc identity ("upnp:toc"), else -1: a
    // library object that waits for the metadata of the disc it stands for.
    static std::int64_t ObjectAwaitingDisc(ISearchResultItem* item);
    // What an item lacks of its tags, art and product code (kLookupMetadata,
    // kLookupArt, kLookupProductCode).
    DWORD MissingMetadata(const MediaObject& object, bool library, std::int64_t objectId) const;
    // Takes the library object waiting for the disc at path (-1 when none waits).
    std::int64_t TakePendingObject(const std::wstring& path);
    // Copies the found disc object's descriptive elements into the library object, in
    // one transaction of the calling thread's store.
    HRESULT WriteDiscMetadata(std::int64_t objectId, const MediaObject& found);
    // Held for the whole of a detection.
    CriticalSection driveLock_;
    std::wstring driveInserted_;
    PendingMount pendingMount_;
    // Library objects waiting for the disc in a drive, by drive path.
    std::map<std::wstring, std::int64_t> pendingDriveObjects_;
    // The DVD folder that plays and the library object that waits for its metadata.
    std::wstring dvdFolderPath_;
    std::int64_t dvdFolderObject_ = -1;
    std::function<std::vector<Drive>()> driveList_;
    // The table of contents of the CD that started last.
    std::array<BYTE, kCdTocSize> playingCdToc_{};
    DiscInfo discInfo_{[this] { PostDiscInfoReady(); }};

    // PlayerHostInterface helpers.
    HRESULT SetXcardPictureValue(DWORD& field, LONG value);
    HRESULT SetOverlayValue(DWORD& field, LONG value);

    HWND frameWindow_ = nullptr;
    CurrentItemData itemData_;
    std::wstring lastBookmark_;
    OSDScreenMode displayMethod_ = osmOverlay;
    ComPtr<ISearchResultItem> currentItem_;
    int currentAviDecode_ = -1;
    ComPtr<ItemList> subItemList_;
    ComPtr<ISearchResultItem> subItem_;
    std::wstring resource_;
    IFullScreenFrame* frame_;
    std::vector<ComPtr<IDriveChangeListener>> listeners_;
    FilterPrefs filterPrefs_;
    PlaybackEngine engine_;
    Slideshow slideshow_;
    VARIANT_BOOL shuffle_ = VARIANT_FALSE;
    VARIANT_BOOL repeatSingle_ = VARIANT_FALSE;
    VARIANT_BOOL repeatList_ = VARIANT_FALSE;
    ComPtr<ILumaroPlaylist> buildList_;
    bool videoTransition_ = false;
    std::wstring imagesFolder_;
    bool backgroundSlideshow_ = false;
    std::wstring equalizerName_;
    std::array<float, kEqualizerBands> equalizerGains_{};
    CriticalSection equalizerLock_;

    // The play queue and the build list (PlayerQueue.cpp, PlayerBuildList.cpp).
    class QueueHost final : public PlayQueueHost {
    public:
        explicit QueueHost(PlayerObject& player) : player_(player) {}
        bool IsShuffleOn() override;
        void StopForQueue() override;
        void PostPlayPosition(LONG position) override;
        void FireQueueEvent(const wchar_t* name) override;
        // A queue position was posted to the frame window and not yet delivered.
        bool startPending = false;

    private:
        PlayerObject& player_;
    };
    void ClearQueueFlags();
    HRESULT StartTemporaryQueue();
    // A queue of the temporary class, made when there is none, in playlist mode.
    HRESULT EnsureTemporaryQueue();
    // Whether the list is a temporary playlist, the only kind the player adds to;
    // *result carries the error of reading its class.
    static bool IsTemporaryPlaylist(ILumaroPlaylist* list, HRESULT* result);
    // Adds the items of a list that answers IListDataSink; how many the target took.
    static LONG AddListItems(ILumaroPlaylist* target, IDispatch* list);
    // Nothing plays and no queue start waits for the frame window.
    bool QueueIdle() const;
    HRESULT PlayCurrentQueueItem();
    HRESULT PlayQueuedItem(ISearchResultItem* item);
    // Plays the next (or previous) queue item that starts; stops fully when none does.
    void AdvanceQueue(bool forward);
    // ecPlayBookmark over the current item's bookmarks (0 back, 1 on); 1 when it jumped.
    LONG JumpToBookmark(int direction);
    QueueHost queueHost_{*this};
    ::PlayQueue queue_{queueHost_, static_cast<IItemData*>(this)};
};

namespace Player {

// A new player bound to the frame; E_OUTOFMEMORY (and null) when it cannot be made.
HRESULT Create(IFullScreenFrame* frame, PlayerObject** player);
// Destroys the player (once, at exit).
void Destroy(PlayerObject* player);
HRESULT Start(PlayerObject* player, OSDScreenMode displayMethod, const std::wstring& dataFolder,
              const std::wstring& programFilterPrefs, const std::wstring& dataFilterPrefs);
// The player's shut-down (at exit, before the frame goes).
void Stop(PlayerObject* player);
// flag 1: one path or URL, whatever its type; 0: the open-file dialog's list.
void PlayPath(PlayerObject* player, const std::wstring& path, LONG flag);
std::vector<GraphFilterEntry> GetGraphFilters(PlayerObject* player);
void ShowFilterPropertyPages(PlayerObject* player, const GraphFilterEntry& entry);
void PlayDriveLetter(PlayerObject* player, const std::wstring& mountPoint);
// AutoPlay of the drive mounted there: flag 1 plays its media files, 0 its disc.
void AutoPlay(PlayerObject* player, const std::wstring& mountPoint, LONG flag);
void OnDriveInserted(PlayerObject* player, const std::wstring& mountPoint);
void OnDriveMediaChanged(PlayerObject* player, const std::wstring& mountPoint);
void Suspend(PlayerObject* player);
void Resume(PlayerObject* player, LONG value);
}

// The CD access layer, started after a successful start and stopped at exit.
HRESULT StartCdAccess();
void StopCdAccess();
