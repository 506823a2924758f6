#pragma once
// The DVD navigator's faces: IDvdControl2 drives playback (titles, chapters, menus,
// streams, speeds, settings), IDvdInfo2 reads where it is and what the disc holds, and
// IDvdState is a saved place that SetState returns to (its IPersistStream writes it to
// a stream). Only the operations the player's DVD engine uses are declared; the
// identifiers of these interfaces are this layer's own.
//
// Command flags: DVD_CMD_FLAG_Flush drops what is buffered downstream so the new place
// shows at once; DVD_CMD_FLAG_Block returns only once the navigator is at the new
// place. No command object is handed out: the IDvdCmd argument is always set to null.
#include "platform/com/Dispatch.h"
#include "platform/dshow/core/FilterInterfaces.h"
#include "platform/window/WindowTypes.h"

struct IDvdCmd;

enum DVD_CMD_FLAGS : DWORD {
    DVD_CMD_FLAG_None = 0,
    DVD_CMD_FLAG_Flush = 1,
    DVD_CMD_FLAG_SendEvents = 2,
    DVD_CMD_FLAG_Block = 4,
};

enum DVD_DOMAIN {
    DVD_DOMAIN_FirstPlay = 1,
    DVD_DOMAIN_VideoManagerMenu = 2,
    DVD_DOMAIN_VideoTitleSetMenu = 3,
    DVD_DOMAIN_Title = 4,
    DVD_DOMAIN_Stop = 5,
};

enum DVD_MENU_ID {
    DVD_MENU_Title = 2,
    DVD_MENU_Root = 3,
    DVD_MENU_Subpicture = 4,
    DVD_MENU_Audio = 5,
    DVD_MENU_Angle = 6,
    DVD_MENU_Chapter = 7,
};

enum DVD_RELATIVE_BUTTON {
    DVD_Relative_Upper = 1,
    DVD_Relative_Lower = 2,
    DVD_Relative_Left = 3,
    DVD_Relative_Right = 4,
};

enum DVD_OPTION_FLAG {
    DVD_ResetOnStop = 1,
    DVD_NotifyParentalLevelChange = 2,
    DVD_HMSF_TimeCodeEvents = 3,
};

enum DVD_AUDIO_LANG_EXT {
    DVD_AUD_EXT_NotSpecified = 0,
    DVD_AUD_EXT_Captions = 1,
    DVD_AUD_EXT_VisuallyImpaired = 2,
    DVD_AUD_EXT_DirectorComments1 = 3,
    DVD_AUD_EXT_DirectorComments2 = 4,
};

enum DVD_SUBPICTURE_LANG_EXT {
    DVD_SP_EXT_NotSpecified = 0,
    DVD_SP_EXT_Caption_Normal = 1,
};

enum DVD_AUDIO_FORMAT {
    DVD_AudioFormat_AC3 = 0,
    DVD_AudioFormat_MPEG1 = 1,
    DVD_AudioFormat_MPEG1_DRC = 2,
    DVD_AudioFormat_MPEG2 = 3,
    DVD_AudioFormat_MPEG2_DRC = 4,
    DVD_AudioFormat_LPCM = 5,
    DVD_AudioFormat_DTS = 6,
    DVD_AudioFormat_SDDS = 7,
    DVD_AudioFormat_Other = 8,
};

enum DVD_DISC_SIDE {
    DVD_SIDE_A = 1,
    DVD_SIDE_B = 2,
};

// The error codes of EC_DVD_ERROR's first value.
enum DVD_ERROR {
    DVD_ERROR_Unexpected = 1,
    DVD_ERROR_CopyProtectFail = 2,
    DVD_ERROR_InvalidDVD1_0Disc = 3,
    DVD_ERROR_InvalidDiscRegion = 4,
    DVD_ERROR_LowParentalLevel = 5,
    DVD_ERROR_MacrovisionFail = 6,
    DVD_ERROR_IncompatibleSystemAndDecoderRegions = 7,
    DVD_ERROR_IncompatibleDiscAndDecoderRegions = 8,
};

// SelectVideoModePreference's modes.
enum : ULONG {
    DISPLAY_CONTENT_DEFAULT = 0,
    DISPLAY_16x9 = 1,
    DISPLAY_4x3_PANSCAN_PREFERRED = 2,
    DISPLAY_4x3_LETTERBOX_PREFERRED = 3,
};

// The time code flags of GetCurrentLocation and GetTotalTitleTime.
enum DVD_TIMECODE_FLAGS : ULONG {
    DVD_TC_FLAG_25fps = 1,
    DVD_TC_FLAG_30fps = 2,
    DVD_TC_FLAG_DropFrame = 4,
    DVD_TC_FLAG_Interpolated = 8,
};

// A time as hours, minutes, seconds and frames, each a plain binary number. Read as one
// 32-bit word, 0xFFFFFFFF means "unknown".
struct DVD_HMSF_TIMECODE {
    BYTE bHours;
    BYTE bMinutes;
    BYTE bSeconds;
    BYTE bFrames;
};
static_assert(sizeof(DVD_HMSF_TIMECODE) == 4);

struct DVD_PLAYBACK_LOCATION2 {
    ULONG TitleNum;
    ULONG ChapterNum;
    DVD_HMSF_TIMECODE TimeCode;
    ULONG TimeCodeFlags;
};

struct DVD_AudioAttributes {
    DVD_AUDIO_FORMAT AudioFormat;
    // 0 when the stream names no language.
    LCID Language;
    DVD_AUDIO_LANG_EXT LanguageExtension;
    DWORD dwFrequency;
    BYTE bQuantization;
    BYTE bNumberOfChannels;
};

struct DVD_SubpictureAttributes {
    // 0 when the stream names no language.
    LCID Language;
    DVD_SUBPICTURE_LANG_EXT LanguageExtension;
};

// Graph events a navigator posts, beside those of Codes.h: EC_DVD_DOMAIN_CHANGE (the
// new DVD_DOMAIN), EC_DVD_TITLE_CHANGE (the title number) and EC_DVD_CHAPTER_START
// (the chapter number).
constexpr LONG EC_DVD_DOMAIN_CHANGE = 0x101;
constexpr LONG EC_DVD_TITLE_CHANGE = 0x102;
constexpr LONG EC_DVD_CHAPTER_START = 0x103;

struct IDvdState : IUnknown {
    static constexpr GUID Iid = MakeGuid("AF3F26DC-7468-4AE9-AC32-3B548F2C73E0");
    // The volume the place was saved from (a hash of the disc's identity).
    virtual HRESULT GetDiscID(ULONGLONG* discId) = 0;
    // The parental level the place needs; -1 when it needs none.
    virtual HRESULT GetParentalLevel(ULONG* level) = 0;
};

struct IDvdControl2 : IUnknown {
    static constexpr GUID Iid = MakeGuid("5C8C3C58-107E-44FB-A0DC-4EB766DC02D9");
    virtual HRESULT PlayTitle(ULONG title, DWORD flags, IDvdCmd** command) = 0;
    virtual HRESULT PlayChapterInTitle(ULONG title, ULONG chapter, DWORD flags, IDvdCmd** command) = 0;
    virtual HRESULT PlayAtTimeInTitle(ULONG title, DVD_HMSF_TIMECODE* time, DWORD flags, IDvdCmd** command) = 0;
    virtual HRESULT PlayAtTime(DVD_HMSF_TIMECODE* time, DWORD flags, IDvdCmd** command) = 0;
    virtual HRESULT PlayChapter(ULONG chapter, DWORD flags, IDvdCmd** command) = 0;
    virtual HRESULT PlayPrevChapter(DWORD flags, IDvdCmd** command) = 0;
    virtual HRESULT PlayNextChapter(DWORD flags, IDvdCmd** command) = 0;
    virtual HRESULT PlayForwards(double speed, DWORD flags, IDvdCmd** command) = 0;
    virtual HRESULT PlayBackwards(double speed, DWORD flags, IDvdCmd** command) = 0;
    virtual HRESULT ShowMenu(DVD_MENU_ID menu, DWORD flags, IDvdCmd** command) = 0;
    virtual HRESULT Resume(DWORD flags, IDvdCmd** command) = 0;
    virtual HRESULT SelectRelativeButton(DVD_RELATIVE_BUTTON button) = 0;
    virtual HRESULT ActivateButton() = 0;
    virtual HRESULT SelectButton(ULONG button) = 0;
    virtual HRESULT SelectAtPosition(POINT point) = 0;
    virtual HRESULT ActivateAtPosition(POINT point) = 0;
    // Streams are counted from 0.
    virtual HRESULT SelectAudioStream(ULONG stream, DWORD flags, IDvdCmd** command) = 0;
    virtual HRESULT SelectSubpictureStream(ULONG stream, DWORD flags, IDvdCmd** command) = 0;
    virtual HRESULT SetSubpictureState(BOOL show, DWORD flags, IDvdCmd** command) = 0;
    // Angles are counted from 1.
    virtual HRESULT SelectAngle(ULONG angle, DWORD flags, IDvdCmd** command) = 0;
    // ULONG(-1) turns parental management off.
    virtual HRESULT SelectParentalLevel(ULONG level) = 0;
    virtual HRESULT SelectParentalCountry(BYTE country[2]) = 0;
    virtual HRESULT SelectVideoModePreference(ULONG mode) = 0;
    virtual HRESULT SelectDefaultMenuLanguage(LCID language) = 0;
    virtual HRESULT SelectDefaultAudioLanguage(LCID language, DVD_AUDIO_LANG_EXT extension) = 0;
    virtual HRESULT SelectDefaultSubpictureLanguage(LCID language, DVD_SUBPICTURE_LANG_EXT extension) = 0;
    // The folder that holds VIDEO_TS.IFO (or the VIDEO_TS folder above it).
    virtual HRESULT SetDVDDirectory(LPCWSTR path) = 0;
    virtual HRESULT SetOption(DVD_OPTION_FLAG option, BOOL enabled) = 0;
    virtual HRESULT SetState(IDvdState* state, DWORD flags, IDvdCmd** command) = 0;
};

struct IDvdInfo2 : IUnknown {
    static constexpr GUID Iid = MakeGuid("91210EC0-0C52-4030-9025-A06A7D77D2D4");
    virtual HRESULT GetCurrentDomain(DVD_DOMAIN* domain) = 0;
    virtual HRESULT GetCurrentLocation(DVD_PLAYBACK_LOCATION2* location) = 0;
    virtual HRESULT GetTotalTitleTime(DVD_HMSF_TIMECODE* time, ULONG* timeCodeFlags) = 0;
    virtual HRESULT GetCurrentButton(ULONG* available, ULONG* current) = 0;
    virtual HRESULT GetCurrentAngle(ULONG* available, ULONG* current) = 0;
    virtual HRESULT GetCurrentAudio(ULONG* available, ULONG* current) = 0;
    virtual HRESULT GetCurrentSubpicture(ULONG* available, ULONG* current, BOOL* disabled) = 0;
    virtual HRESULT GetAudioAttributes(ULONG stream, DVD_AudioAttributes* attributes) = 0;
    virtual HRESULT GetSubpictureAttributes(ULONG stream, DVD_SubpictureAttributes* attributes) = 0;
    virtual HRESULT GetDVDVolumeInfo(ULONG* volumes, ULONG* volume, DVD_DISC_SIDE* side, ULONG* titles) = 0;
    virtual HRESULT GetNumberOfChapters(ULONG title, ULONG* chapters) = 0;
    virtual HRESULT GetPlayerParentalLevel(ULONG* level, BYTE country[2]) = 0;
    virtual HRESULT GetDVDDirectory(LPWSTR path, ULONG size, ULONG* actual) = 0;
    virtual HRESULT GetState(IDvdState** state) = 0;
};
