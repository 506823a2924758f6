#pragma once
// The Xcard's DVD control as the DVD engine drives it: one object that plays a disc on
// the card's own output and reports its state through a callback on a thread of its
// own. Besides the control interface it answers the decoder's picture, TV-output and
// audio-mode interfaces (XcardDecoderInterfaces.h), IBasicAudio, IBasicVideo2 and the
// frame-step interface.
#include "platform/com/Unknown.h"

#include <cstdint>

inline constexpr CLSID CLSID_XcardDvdControl = MakeGuid("98B0C286-0619-46BF-B49C-078161CF94C4");

// Menus of ShowMenu.
constexpr LONG XcardDvdRootMenu = 3;
constexpr LONG XcardDvdTitleMenu = 2;
// Domains of the status block's second word.
constexpr std::uint32_t XcardDvdDomainTitleMenu = 2;
constexpr std::uint32_t XcardDvdDomainTitle = 3;
constexpr std::uint32_t XcardDvdDomainRootMenu = 4;
// Kinds of GetCurrent.
constexpr LONG XcardDvdCurrentAudio = 1;
constexpr LONG XcardDvdCurrentSubpicture = 2;
constexpr LONG XcardDvdCurrentAngle = 3;
constexpr LONG XcardDvdCurrentTitle = 4;
constexpr LONG XcardDvdCurrentChapter = 7;
// The subpicture status: the stream in the low six bits, shown with 0x40 and without 0x20.
constexpr DWORD XcardDvdSubpictureShown = 0x40;
constexpr DWORD XcardDvdSubpictureForcedOnly = 0x20;
// GetAspect's answer for a 16:9 picture.
constexpr DWORD XcardDvdAspectWide = 4;

// The callback's kinds: 0 the 32-byte status (eight 32-bit words: title, domain,
// chapter, elapsed seconds, speed in eighths, remaining seconds of the title, paused,
// 0); 1 two 32-bit values (the disc's region mask and its title count); 3 the disc went
// back to normal play.
constexpr int XcardDvdReportStatus = 0;
constexpr int XcardDvdReportExtra = 1;
constexpr int XcardDvdReportBackToNormal = 3;
constexpr std::size_t XcardDvdStatusSize = 32;
constexpr std::size_t XcardDvdStateSize = 1024;

using XcardDvdCallback = void (*)(int kind, const void* data, void* context);

struct IXcardDvdControl : IUnknown {
    static constexpr GUID Iid = MakeGuid("AB3FB788-EAA9-4D97-A3AD-2BC1EB174974");
    virtual HRESULT PlayChapterInTitle(LONG title, LONG chapter) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Seek(LONG seconds) = 0;
    virtual HRESULT PlayChapter(LONG chapter) = 0;
    virtual HRESULT PreviousChapter() = 0;
    virtual HRESULT NextChapter() = 0;
    virtual HRESULT PlayForward(double rate) = 0;
    virtual HRESULT PlayBackward(double rate) = 0;
    virtual HRESULT ShowMenu(LONG kind) = 0;
    virtual HRESULT ResumeFromMenu() = 0;
    virtual HRESULT MenuUp() = 0;
    virtual HRESULT MenuDown() = 0;
    virtual HRESULT MenuLeft() = 0;
    virtual HRESULT MenuRight() = 0;
    virtual HRESULT MenuActivate() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run() = 0;
    virtual HRESULT SetMenuLanguage(WORD language) = 0;
    virtual HRESULT SelectAudioStream(LONG index) = 0;
    virtual HRESULT SelectSubpicture(LONG index, BOOL show) = 0;
    virtual HRESULT SelectAngle(LONG angle) = 0;
    // The folder that holds VIDEO_TS.IFO.
    virtual HRESULT InitWithPath(const wchar_t* folder) = 0;
    virtual HRESULT ReleaseDisc() = 0;
    virtual HRESULT Play() = 0;
    virtual HRESULT SetCallback(XcardDvdCallback callback, void* context) = 0;
    virtual HRESULT GetTitleCount(BYTE* count) = 0;
    virtual HRESULT GetChapterCount(LONG title, WORD* count) = 0;
    virtual HRESULT GetAngleCount(LONG title, BYTE* count) = 0;
    virtual HRESULT GetAudioCount(BYTE* count) = 0;
    // Language codes have their first letter in the high byte; formats are 0 AC-3,
    // 2 MPEG-1, 3 MPEG-2, 4 LPCM, 6 DTS, 7 SDDS.
    virtual HRESULT GetAudioAttributes(LONG index, BYTE* mode, BYTE* quantization, BYTE* channelsMinusOne,
                                       WORD* language, BYTE* languageExtension, BYTE* format, BYTE* sampleRate) = 0;
    virtual HRESULT GetSubpictureCount(BYTE* count) = 0;
    virtual HRESULT GetSubpictureAttributes(LONG index, WORD* language, BYTE* extension) = 0;
    // XcardDvdStateSize bytes.
    virtual HRESULT SaveState(BYTE* state) = 0;
    virtual HRESULT RestoreState(const BYTE* state) = 0;
    // 3 wide, 2 otherwise.
    virtual HRESULT SetPreferredVideoMode(LONG mode) = 0;
    // The video modes the card offers (four 32-bit values).
    virtual HRESULT GetVideoModes(DWORD* modes) = 0;
    virtual HRESULT SetAudioLanguage(WORD language) = 0;
    virtual HRESULT GetAspect(DWORD* aspect) = 0;
    virtual HRESULT GetCurrent(LONG kind, DWORD* value) = 0;
};

struct IXcardFrameStep : IUnknown {
    static constexpr GUID Iid = MakeGuid("FFECE3A0-09A8-11D4-9FEA-0090272CFCC9");
    virtual HRESULT Step(DWORD frames) = 0;
};
