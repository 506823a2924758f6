/*
 * Lets page scripts drive playback through one object whose members are found by name in a
 * dispatch table and then called as virtual methods. ILumaroPlayer2 extends ILumaroPlayer by
 * inheritance, so its methods follow the base's in the vtable, and its table is joined behind the
 * base's table in LumaroPlayer2Dispatch. Two kinds of list run through the interface, the queue
 * and the build list, each with its own calls to start, fetch, fill and stop. The enums are based
 * on LONG, so they have the same size as the automation type that carries them.
 */
#pragma once
// The player as page scripts see it (type library LumaroUIExt, named item "player"):
// play entry points, the queue and the build list, transport and status, the current
// item, pictures, the slideshow and the equalizer. ILumaroPlayer2 adds the seek test, the
// picture position and the subtitle's clearance. Enumerated parameters travel as LONG.
#include "idl/LumaroLibraryObjects.h"
#include "idl/LumaroPlaylist.h"
#include "idl/UsageObjects.h"
#include "platform/com/DispatchTable.h"

// A script receives the bare number, so existing values must stay as they are and a new mode takes
// the next free one. 0 is a real mode, so a cleared variable can't be told from playermodeSingle.
enum PlayerMode : LONG {
    playermodeSingle = 0,
    playermodePlaylist = 1,
    playermodeVCD = 2,
    playermodeDVD = 3,
    playermodeCD = 4,
    playermodeTV = 5,
};

// How a disc or an item starts: from its start, from the beginning again, or where it
// was left.
enum PlayStartMethod : LONG {
    // Three exclusive choices, not flags. PlayDrive and Play both take one.
    psmStart = 0,
    psmRestart = 1,
    psmResume = 2,
};

// What PlayDrive may play of a drive (flags).
enum PlayDriveKind : LONG {
    // Each value is its own bit, so kinds are combined with OR: pictures and DVD give 1 | 8 = 9,
    // and all five give 31. A further kind would need 32.
    pdtPicture = 1,
    pdtAudioVideo = 2,
    pdtCD = 4,
    pdtDVD = 8,
    pdtVCD = 16,
};

// How an AVI file is decoded.
enum AviDecode : LONG {
    // Exclusive choices; 0, the value of a cleared variable, leaves the decision to the player.
    adAuto = 0,
    adSoft = 1,
    adHard = 2,
};

// The order of declaration is the binary contract. IDispatch takes slots 0 to 6, so get_PlayerMode
// is slot 7, and SetEqualizerGain, the 118th method here, is slot 124. ILumaroPlayer2 goes on at
// 125, so even a method appended at the end of this interface would shift the derived one;
// additions belong at the end of ILumaroPlayer2. Strings and interface pointers handed out belong
// to the caller, to be freed with SysFreeString or Release.
struct ILumaroPlayer : IDispatch {
    // Stands for exactly this list of slots; ILumaroPlayer2 has an id of its own, so a client can
    // ask for the extended interface and fall back to this one when QueryInterface refuses.
    static constexpr GUID Iid = MakeGuid("E69FD99D-CAE4-43AA-9DEF-4A950400C396");

    virtual HRESULT get_PlayerMode(LONG* mode) = 0;
    virtual HRESULT get_res(BSTR* res) = 0;
    virtual HRESULT GetDriveType(BSTR path, LONG* type) = 0;
    // playKinds is a LONG and not a PlayDriveKind because it holds a combination of flags: C++
    // turns the OR of two enumerators into an integer and won't convert that back to the enum
    // without a cast.
    virtual HRESULT PlayDrive(ISearchResultItem* item, PlayStartMethod startMethod, LONG playKinds) = 0;
    virtual HRESULT PlayCDTrack(ISearchResultItem* item, LONG track) = 0;
    virtual HRESULT PlayDVDChapter(ISearchResultItem* item, LONG chapter) = 0;
    // Here aviDecode comes before startMethod, and both are small numbers to a script. Passing 2
    // in the wrong place asks for adHard instead of psmResume without any error from the types.
    virtual HRESULT Play(ISearchResultItem* item, AviDecode aviDecode, PlayStartMethod startMethod) = 0;
    virtual HRESULT MountImage(ISearchResultItem* item) = 0;
    virtual HRESULT StartQueue() = 0;
    // Scripts find a method by name alone, so a C++ overload of StartQueue couldn't be told apart
    // from it; a variant with other parameters needs its own name, as here.
    virtual HRESULT StartQueuePlaylist(ILumaroPlaylist* list) = 0;
    virtual HRESULT StopQueue() = 0;
    virtual HRESULT GetQueue(ILumaroPlaylist** queue) = 0;
    // The list is a plain IDispatch pointer, so the signature accepts any automation object. The
    // implementation has to find out what it was given, by QueryInterface or by calling members by
    // name.
    virtual HRESULT QueueList(IDispatch* list) = 0;
    virtual HRESULT PlayQueue(LONG index) = 0;
    // The position goes to *index and not into the HRESULT, so a caller must check for failure
    // first and then read the index. PlayQueue takes an index of the queue in turn.
    virtual HRESULT GetQueueIndex(ISearchResultItem* item, LONG* index) = 0;
    virtual HRESULT GetLoadingProgress(LONG* percent) = 0;
    virtual HRESULT IsBroadcasting(VARIANT_BOOL* broadcasting) = 0;
    virtual HRESULT CaptureVideo(BSTR folder, BSTR name, BSTR* path) = 0;
    // From here to get_slideshow the state is split into separate flags, not one status value. A
    // script that reads several of them makes several calls, and the player may change state
    // between two of them.
    virtual HRESULT get_playing(VARIANT_BOOL* playing) = 0;
    virtual HRESULT get_startingplay(VARIANT_BOOL* starting) = 0;
    virtual HRESULT get_playingvideo(VARIANT_BOOL* video) = 0;
    virtual HRESULT get_paused(VARIANT_BOOL* paused) = 0;
    virtual HRESULT get_scanning(VARIANT_BOOL* scanning) = 0;
    virtual HRESULT get_slideshow(VARIANT_BOOL* active) = 0;
    // The single argument is marked with a 1 in the dispatch table; keep that number in step if
    // parameters are added.
    virtual HRESULT Stop(VARIANT_BOOL removeNowPlaying) = 0;
    virtual HRESULT StopSlideShow() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Resume() = 0;
    virtual HRESULT ChangeOutputMode() = 0;
    virtual HRESULT ChangeTVStandard() = 0;
    virtual HRESULT Skip(LONG seconds) = 0;
    virtual HRESULT Replay(LONG seconds) = 0;
    // One method serves both directions through its flag, whereas Skip and Replay are two methods
    // that each take a number of seconds.
    virtual HRESULT Scan(VARIANT_BOOL forward) = 0;
    virtual HRESULT Previous() = 0;
    virtual HRESULT Next() = 0;
    virtual HRESULT Step() = 0;
    virtual HRESULT Slow() = 0;
    virtual HRESULT get_muted(VARIANT_BOOL* muted) = 0;
    virtual HRESULT Unmute() = 0;
    virtual HRESULT Mute() = 0;
    virtual HRESULT GetVolume(LONG* volume) = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual HRESULT ChangeAudioChannel() = 0;
    virtual HRESULT DVDMenu() = 0;
    virtual HRESULT DVDTitleMenu() = 0;
    virtual HRESULT VCDDef() = 0;
    virtual HRESULT VCDReturn() = 0;
    virtual HRESULT VCDNumberEnter(LONG number) = 0;
    virtual HRESULT ChangeSubtitle() = 0;
    virtual HRESULT ChangeAngle() = 0;
    virtual HRESULT ChangeLanguage() = 0;
    virtual HRESULT GetAudioChannel(LONG* channel) = 0;
    virtual HRESULT GetSubtitle(BSTR* subtitle) = 0;
    virtual HRESULT GetAngle(BSTR* angle) = 0;
    virtual HRESULT GetAudioLang(BSTR* language) = 0;
    virtual HRESULT GetTVStandard(BSTR* standard) = 0;
    // Times are handed out as text, here and in GetTotalMediaTime and GetMediaTime, so a script
    // that wants to calculate with them has to parse them first.
    virtual HRESULT GetCurrentMediaTime(BSTR* time) = 0;
    virtual HRESULT GetCurrentCDTrackNumber(LONG* track) = 0;
    virtual HRESULT GetCurrentDVDTitleChapter(BSTR* titleChapter) = 0;
    virtual HRESULT GetTotalMediaTime(BSTR* time) = 0;
    // Takes two texts, title and chapter first and the time second. Since both are BSTR, a call
    // with the two exchanged compiles and has to be caught by parsing.
    virtual HRESULT SetMediaTime(BSTR titleChapter, BSTR time) = 0;
    virtual HRESULT GetMediaTime(BSTR* time) = 0;
    virtual HRESULT GetMediaItem(ISearchResultItem** item) = 0;
    virtual HRESULT GetMediaItemAVIDecode(LONG* aviDecode) = 0;
    virtual HRESULT GetMediaItemData(ISearchResultItemData** data) = 0;
    virtual HRESULT GetSubMediaItem(ISearchResultItem** item) = 0;
    virtual HRESULT GetSubMediaItemList(IDispatch** list) = 0;
    // The mode is reachable in two ways, as this method (id 68) and as the property PlayerMode (id
    // 1). Scripts may use either form, so both entries have to stay.
    virtual HRESULT GetPlayerMode(LONG* mode) = 0;
    // *handled is an answer apart from the HRESULT: a call can succeed and still report that the
    // button was not used.
    virtual HRESULT DVDMenuAction(LONG button, VARIANT_BOOL* handled) = 0;
    virtual HRESULT GetPlaySpeed(LONG* speed) = 0;
    // Mode and level are set in one call but read back by two, GetZoom and GetZoomLevel.
    virtual HRESULT SetVideoZoom(LONG zoomMode, float level) = 0;
    virtual HRESULT GetZoom(LONG* zoomMode) = 0;
    virtual HRESULT GetZoomLevel(float* level) = 0;
    // Ratios are single-precision floats, while a script calculates in doubles. 16 / 9 is held as
    // about 1.7777778, so compare a ratio that was read back within a tolerance and not for
    // equality.
    virtual HRESULT GetAutoAspectRatio(float* ratio) = 0;
    virtual HRESULT GetSourceAspectRatio(float* ratio) = 0;
    virtual HRESULT GetAspectRatio(float* ratio) = 0;
    virtual HRESULT SetAspectRatio(float ratio) = 0;
    virtual HRESULT GetAutoFrameRate(float* rate) = 0;
    // The failure is spread over three getters: a number here, then a name and a URL as text.
    virtual HRESULT GetFailureType(LONG* type) = 0;
    virtual HRESULT GetFailureName(BSTR* name) = 0;
    virtual HRESULT GetFailureUrl(BSTR* url) = 0;
    virtual HRESULT NotifyFilterPrefChange() = 0;
    virtual HRESULT GetDirectShowFilterList(LONG role, BSTR majorType, BSTR subtype, IDispatch** list) = 0;
    // Four flags of the same type follow each other: paused, shuffle, repeat, background. Neither
    // the compiler nor the dispatch layer can notice two of them exchanged, so check the order at
    // each call.
    virtual HRESULT ShowPictures(IDispatch* list, LONG start, VARIANT_BOOL paused, VARIANT_BOOL shuffle,
                                 VARIANT_BOOL repeat, VARIANT_BOOL background) = 0;
    virtual HRESULT GetSlideShowList(IDispatch** list) = 0;
    virtual HRESULT ShowPictureAt(LONG index) = 0;
    virtual HRESULT RotatePicture(VARIANT_BOOL clockwise) = 0;
    virtual HRESULT GetSlideShowMediaItem(ISearchResultItem** item) = 0;
    virtual HRESULT GetSlideShowProgress(BSTR* position) = 0;
    // In this group the setter is declared before the getter, and the table further down lists the
    // pairs in the same order. Exchanging the two would swap their vtable slots without changing
    // what scripts see.
    virtual HRESULT put_shuffle(VARIANT_BOOL shuffle) = 0;
    virtual HRESULT get_shuffle(VARIANT_BOOL* shuffle) = 0;
    virtual HRESULT put_slideshowshuffle(VARIANT_BOOL shuffle) = 0;
    virtual HRESULT get_slideshowshuffle(VARIANT_BOOL* shuffle) = 0;
    virtual HRESULT put_slideshowrepeat(VARIANT_BOOL repeat) = 0;
    virtual HRESULT get_slideshowrepeat(VARIANT_BOOL* repeat) = 0;
    virtual HRESULT put_repeatsingle(VARIANT_BOOL repeat) = 0;
    virtual HRESULT get_repeatsingle(VARIANT_BOOL* repeat) = 0;
    virtual HRESULT put_repeatlist(VARIANT_BOOL repeat) = 0;
    virtual HRESULT get_repeatlist(VARIANT_BOOL* repeat) = 0;
    virtual HRESULT OnAspectRatioOverscanChange() = 0;
    virtual HRESULT GetLastBookmark(BSTR* name) = 0;
    virtual HRESULT IsInVideoPlaylistTransition(VARIANT_BOOL* transition) = 0;
    virtual HRESULT IsQueryingItemMetaData(VARIANT_BOOL* querying) = 0;
    virtual HRESULT IsAMGEnabled(VARIANT_BOOL* enabled) = 0;
    virtual HRESULT get_buildinglist(VARIANT_BOOL* building) = 0;
    // The caller gets a reference to the build list and must release it. Its counterpart for the
    // queue is GetQueue.
    virtual HRESULT GetBuildList(ILumaroPlaylist** list) = 0;
    virtual HRESULT StartBuildList(ILumaroPlaylist* list) = 0;
    virtual HRESULT StopBuildList() = 0;
    // Adding is split by argument type: one search result item here, a whole list as a plain
    // IDispatch in AddListToBuildList.
    virtual HRESULT AddItemToBuildList(ISearchResultItem* item) = 0;
    virtual HRESULT AddListToBuildList(IDispatch* list) = 0;
    virtual HRESULT GetDriveInserted(BSTR* drive) = 0;
    virtual HRESULT get_backgroundslideshow(VARIANT_BOOL* background) = 0;
    virtual HRESULT IsEqualizerEnabled(VARIANT_BOOL* enabled) = 0;
    virtual HRESULT ResetEqualizer() = 0;
    virtual HRESULT GetEqualizerName(BSTR* name) = 0;
    virtual HRESULT SetEqualizerName(BSTR name) = 0;
    // Gains are read and written one band at a time with the same band number, so applying a full
    // setting takes one call for each band.
    virtual HRESULT GetEqualizerGain(LONG band, float* gain) = 0;
    virtual HRESULT SetEqualizerGain(LONG band, float gain) = 0;
};

// Derives from ILumaroPlayer alone, so its vtable begins with the complete base vtable, and a
// pointer to this interface also works wherever the base is expected. New methods go at the end,
// after SetSubtitleClearance, which leaves the existing slots untouched.
struct ILumaroPlayer2 : ILumaroPlayer {
    // Must differ from the base's Iid, and an object that implements this interface has to answer
    // QueryInterface for both ids.
    static constexpr GUID Iid = MakeGuid("28B29C79-A8CB-4E69-8DD8-DBBA63396C5F");
    using Base = ILumaroPlayer;

    virtual HRESULT IsContinuouslySeekable(VARIANT_BOOL* seekable) = 0;
    virtual HRESULT GetVideoPosX(LONG* x) = 0;
    virtual HRESULT GetVideoPosY(LONG* y) = 0;
    // Sets both coordinates in one call, so the picture doesn't pass through a position with just
    // one of them changed; reading takes the two getters above.
    virtual HRESULT SetVideoPos(LONG x, LONG y) = 0;
    // The share of the picture's height (0 to 1) the side-car subtitle keeps free below
    // it, for bars shown over the film; 0 when they go.
    virtual HRESULT SetSubtitleClearance(float share) = 0;
};

// Holds 118 entries but only 113 ids, because the five properties from shuffle to repeatlist have
// a getter and a setter under one id. Up to 90 an id equals the method's position in the
// interface; after the pairs it lags by five, so OnAspectRatioOverscanChange is the 100th method
// with id 95. Don't work out an id from a slot here. Being inline, the table is one object for all
// sources that include the header.
inline constexpr DispatchEntry LumaroPlayerOwnDispatch[] = {
    DispatchPropertyGet<&ILumaroPlayer::get_PlayerMode>(L"PlayerMode", 1),
    DispatchPropertyGet<&ILumaroPlayer::get_res>(L"res", 2),
    DispatchMethod<&ILumaroPlayer::GetDriveType>(L"GetDriveType", 3),
    DispatchMethod<&ILumaroPlayer::PlayDrive>(L"PlayDrive", 4),
    DispatchMethod<&ILumaroPlayer::PlayCDTrack>(L"PlayCDTrack", 5),
    DispatchMethod<&ILumaroPlayer::PlayDVDChapter>(L"PlayDVDChapter", 6),
    DispatchMethod<&ILumaroPlayer::Play>(L"Play", 7),
    DispatchMethod<&ILumaroPlayer::MountImage>(L"MountImage", 8),
    DispatchMethod<&ILumaroPlayer::StartQueue>(L"StartQueue", 9),
    DispatchMethod<&ILumaroPlayer::StartQueuePlaylist>(L"StartQueuePlaylist", 10),
    DispatchMethod<&ILumaroPlayer::StopQueue>(L"StopQueue", 11),
    DispatchMethod<&ILumaroPlayer::GetQueue>(L"GetQueue", 12),
    DispatchMethod<&ILumaroPlayer::QueueList>(L"QueueList", 13),
    DispatchMethod<&ILumaroPlayer::PlayQueue>(L"PlayQueue", 14),
    DispatchMethod<&ILumaroPlayer::GetQueueIndex>(L"GetQueueIndex", 15),
    DispatchMethod<&ILumaroPlayer::GetLoadingProgress>(L"GetLoadingProgress", 16),
    DispatchMethod<&ILumaroPlayer::IsBroadcasting>(L"IsBroadcasting", 17),
    DispatchMethod<&ILumaroPlayer::CaptureVideo>(L"CaptureVideo", 18),
    DispatchPropertyGet<&ILumaroPlayer::get_playing>(L"playing", 19),
    DispatchPropertyGet<&ILumaroPlayer::get_startingplay>(L"startingplay", 20),
    DispatchPropertyGet<&ILumaroPlayer::get_playingvideo>(L"playingvideo", 21),
    DispatchPropertyGet<&ILumaroPlayer::get_paused>(L"paused", 22),
    DispatchPropertyGet<&ILumaroPlayer::get_scanning>(L"scanning", 23),
    DispatchPropertyGet<&ILumaroPlayer::get_slideshow>(L"slideshow", 24),
    DispatchMethod<&ILumaroPlayer::Stop>(L"Stop", 25, 1),
    DispatchMethod<&ILumaroPlayer::StopSlideShow>(L"StopSlideShow", 26),
    DispatchMethod<&ILumaroPlayer::Pause>(L"Pause", 27),
    DispatchMethod<&ILumaroPlayer::Resume>(L"Resume", 28),
    DispatchMethod<&ILumaroPlayer::ChangeOutputMode>(L"ChangeOutputMode", 29),
    DispatchMethod<&ILumaroPlayer::ChangeTVStandard>(L"ChangeTVStandard", 30),
    DispatchMethod<&ILumaroPlayer::Skip>(L"Skip", 31),
    DispatchMethod<&ILumaroPlayer::Replay>(L"Replay", 32),
    DispatchMethod<&ILumaroPlayer::Scan>(L"Scan", 33),
    DispatchMethod<&ILumaroPlayer::Previous>(L"Previous", 34),
    DispatchMethod<&ILumaroPlayer::Next>(L"Next", 35),
    DispatchMethod<&ILumaroPlayer::Step>(L"Step", 36),
    DispatchMethod<&ILumaroPlayer::Slow>(L"Slow", 37),
    DispatchPropertyGet<&ILumaroPlayer::get_muted>(L"muted", 38),
    DispatchMethod<&ILumaroPlayer::Unmute>(L"Unmute", 39),
    DispatchMethod<&ILumaroPlayer::Mute>(L"Mute", 40),
    DispatchMethod<&ILumaroPlayer::GetVolume>(L"GetVolume", 41),
    DispatchMethod<&ILumaroPlayer::SetVolume>(L"SetVolume", 42),
    DispatchMethod<&ILumaroPlayer::ChangeAudioChannel>(L"ChangeAudioChannel", 43),
    DispatchMethod<&ILumaroPlayer::DVDMenu>(L"DVDMenu", 44),
    DispatchMethod<&ILumaroPlayer::DVDTitleMenu>(L"DVDTitleMenu", 45),
    DispatchMethod<&ILumaroPlayer::VCDDef>(L"VCDDef", 46),
    DispatchMethod<&ILumaroPlayer::VCDReturn>(L"VCDReturn", 47),
    DispatchMethod<&ILumaroPlayer::VCDNumberEnter>(L"VCDNumberEnter", 48),
    DispatchMethod<&ILumaroPlayer::ChangeSubtitle>(L"ChangeSubtitle", 49),
    DispatchMethod<&ILumaroPlayer::ChangeAngle>(L"ChangeAngle", 50),
    DispatchMethod<&ILumaroPlayer::ChangeLanguage>(L"ChangeLanguage", 51),
    DispatchMethod<&ILumaroPlayer::GetAudioChannel>(L"GetAudioChannel", 52),
    DispatchMethod<&ILumaroPlayer::GetSubtitle>(L"GetSubtitle", 53),
    DispatchMethod<&ILumaroPlayer::GetAngle>(L"GetAngle", 54),
    DispatchMethod<&ILumaroPlayer::GetAudioLang>(L"GetAudioLang", 55),
    DispatchMethod<&ILumaroPlayer::GetTVStandard>(L"GetTVStandard", 56),
    DispatchMethod<&ILumaroPlayer::GetCurrentMediaTime>(L"GetCurrentMediaTime", 57),
    DispatchMethod<&ILumaroPlayer::GetCurrentCDTrackNumber>(L"GetCurrentCDTrackNumber", 58),
    DispatchMethod<&ILumaroPlayer::GetCurrentDVDTitleChapter>(L"GetCurrentDVDTitleChapter", 59),
    DispatchMethod<&ILumaroPlayer::GetTotalMediaTime>(L"GetTotalMediaTime", 60),
    DispatchMethod<&ILumaroPlayer::SetMediaTime>(L"SetMediaTime", 61),
    DispatchMethod<&ILumaroPlayer::GetMediaTime>(L"GetMediaTime", 62),
    DispatchMethod<&ILumaroPlayer::GetMediaItem>(L"GetMediaItem", 63),
    DispatchMethod<&ILumaroPlayer::GetMediaItemAVIDecode>(L"GetMediaItemAVIDecode", 64),
    DispatchMethod<&ILumaroPlayer::GetMediaItemData>(L"GetMediaItemData", 65),
    DispatchMethod<&ILumaroPlayer::GetSubMediaItem>(L"GetSubMediaItem", 66),
    DispatchMethod<&ILumaroPlayer::GetSubMediaItemList>(L"GetSubMediaItemList", 67),
    DispatchMethod<&ILumaroPlayer::GetPlayerMode>(L"GetPlayerMode", 68),
    DispatchMethod<&ILumaroPlayer::DVDMenuAction>(L"DVDMenuAction", 69),
    DispatchMethod<&ILumaroPlayer::GetPlaySpeed>(L"GetPlaySpeed", 70),
    DispatchMethod<&ILumaroPlayer::SetVideoZoom>(L"SetVideoZoom", 71),
    DispatchMethod<&ILumaroPlayer::GetZoom>(L"GetZoom", 72),
    DispatchMethod<&ILumaroPlayer::GetZoomLevel>(L"GetZoomLevel", 73),
    DispatchMethod<&ILumaroPlayer::GetAutoAspectRatio>(L"GetAutoAspectRatio", 74),
    DispatchMethod<&ILumaroPlayer::GetSourceAspectRatio>(L"GetSourceAspectRatio", 75),
    DispatchMethod<&ILumaroPlayer::GetAspectRatio>(L"GetAspectRatio", 76),
    DispatchMethod<&ILumaroPlayer::SetAspectRatio>(L"SetAspectRatio", 77),
    DispatchMethod<&ILumaroPlayer::GetAutoFrameRate>(L"GetAutoFrameRate", 78),
    DispatchMethod<&ILumaroPlayer::GetFailureType>(L"GetFailureType", 79),
    DispatchMethod<&ILumaroPlayer::GetFailureName>(L"GetFailureName", 80),
    DispatchMethod<&ILumaroPlayer::GetFailureUrl>(L"GetFailureUrl", 81),
    DispatchMethod<&ILumaroPlayer::NotifyFilterPrefChange>(L"NotifyFilterPrefChange", 82),
    DispatchMethod<&ILumaroPlayer::GetDirectShowFilterList>(L"GetDirectShowFilterList", 83),
    DispatchMethod<&ILumaroPlayer::ShowPictures>(L"ShowPictures", 84),
    DispatchMethod<&ILumaroPlayer::GetSlideShowList>(L"GetSlideShowList", 85),
    DispatchMethod<&ILumaroPlayer::ShowPictureAt>(L"ShowPictureAt", 86),
    DispatchMethod<&ILumaroPlayer::RotatePicture>(L"RotatePicture", 87),
    DispatchMethod<&ILumaroPlayer::GetSlideShowMediaItem>(L"GetSlideShowMediaItem", 88),
    DispatchMethod<&ILumaroPlayer::GetSlideShowProgress>(L"GetSlideShowProgress", 89),
    DispatchPropertyPut<&ILumaroPlayer::put_shuffle>(L"shuffle", 90),
    DispatchPropertyGet<&ILumaroPlayer::get_shuffle>(L"shuffle", 90),
    DispatchPropertyPut<&ILumaroPlayer::put_slideshowshuffle>(L"slideshowshuffle", 91),
    DispatchPropertyGet<&ILumaroPlayer::get_slideshowshuffle>(L"slideshowshuffle", 91),
    DispatchPropertyPut<&ILumaroPlayer::put_slideshowrepeat>(L"slideshowrepeat", 92),
    DispatchPropertyGet<&ILumaroPlayer::get_slideshowrepeat>(L"slideshowrepeat", 92),
    DispatchPropertyPut<&ILumaroPlayer::put_repeatsingle>(L"repeatsingle", 93),
    DispatchPropertyGet<&ILumaroPlayer::get_repeatsingle>(L"repeatsingle", 93),
    DispatchPropertyPut<&ILumaroPlayer::put_repeatlist>(L"repeatlist", 94),
    DispatchPropertyGet<&ILumaroPlayer::get_repeatlist>(L"repeatlist", 94),
    DispatchMethod<&ILumaroPlayer::OnAspectRatioOverscanChange>(L"OnAspectRatioOverscanChange", 95),
    DispatchMethod<&ILumaroPlayer::GetLastBookmark>(L"GetLastBookmark", 96),
    DispatchMethod<&ILumaroPlayer::IsInVideoPlaylistTransition>(L"IsInVideoPlaylistTransition", 97),
    DispatchMethod<&ILumaroPlayer::IsQueryingItemMetaData>(L"IsQueryingItemMetaData", 98),
    DispatchMethod<&ILumaroPlayer::IsAMGEnabled>(L"IsAMGEnabled", 99),
    DispatchPropertyGet<&ILumaroPlayer::get_buildinglist>(L"buildinglist", 100),
    DispatchMethod<&ILumaroPlayer::GetBuildList>(L"GetBuildList", 101),
    DispatchMethod<&ILumaroPlayer::StartBuildList>(L"StartBuildList", 102),
    DispatchMethod<&ILumaroPlayer::StopBuildList>(L"StopBuildList", 103),
    DispatchMethod<&ILumaroPlayer::AddItemToBuildList>(L"AddItemToBuildList", 104),
    DispatchMethod<&ILumaroPlayer::AddListToBuildList>(L"AddListToBuildList", 105),
    DispatchMethod<&ILumaroPlayer::GetDriveInserted>(L"GetDriveInserted", 106),
    DispatchPropertyGet<&ILumaroPlayer::get_backgroundslideshow>(L"backgroundslideshow", 107),
    DispatchMethod<&ILumaroPlayer::IsEqualizerEnabled>(L"IsEqualizerEnabled", 108),
    DispatchMethod<&ILumaroPlayer::ResetEqualizer>(L"ResetEqualizer", 109),
    DispatchMethod<&ILumaroPlayer::GetEqualizerName>(L"GetEqualizerName", 110),
    DispatchMethod<&ILumaroPlayer::SetEqualizerName>(L"SetEqualizerName", 111),
    DispatchMethod<&ILumaroPlayer::GetEqualizerGain>(L"GetEqualizerGain", 112),
    DispatchMethod<&ILumaroPlayer::SetEqualizerGain>(L"SetEqualizerGain", 113),
};

// Continues at 114, right after the base's last id 113. The ids share one number space once the
// tables are joined, so a new base member can't take 114 to 118; the next free id for either table
// is 119.
inline constexpr DispatchEntry LumaroPlayer2OwnDispatch[] = {
    DispatchMethod<&ILumaroPlayer2::IsContinuouslySeekable>(L"IsContinuouslySeekable", 114),
    DispatchMethod<&ILumaroPlayer2::GetVideoPosX>(L"GetVideoPosX", 115),
    DispatchMethod<&ILumaroPlayer2::GetVideoPosY>(L"GetVideoPosY", 116),
    DispatchMethod<&ILumaroPlayer2::SetVideoPos>(L"SetVideoPos", 117),
    DispatchMethod<&ILumaroPlayer2::SetSubtitleClearance>(L"SetSubtitleClearance", 118),
};

// The table for an object that implements ILumaroPlayer2: base entries first, then its own, joined
// at compile time. The base entries work on such an object because ILumaroPlayer2 is derived from
// ILumaroPlayer. An object that implements just the base needs LumaroPlayerOwnDispatch instead,
// since the added entries would call slots it doesn't have.
inline constexpr auto LumaroPlayer2Dispatch = JoinDispatchTables(LumaroPlayerOwnDispatch, LumaroPlayer2OwnDispatch);
