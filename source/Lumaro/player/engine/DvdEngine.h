#pragma once
// A DVD player as the playback engine drives it, in slot order. Three engines implement
// it (a graph with the DVD navigator, a device engine and the Xcard's); the engine uses
// the one its output chose. Status results are HRESULTs.
#include "platform/com/HResult.h"
#include "platform/window/WindowTypes.h"

#include <cstdint>
#include <string>

struct IStream;

// Menu navigation codes of MenuAction.
enum DvdMenuKey : int {
    dmkUp = 177,
    dmkDown = 178,
    dmkLeft = 179,
    dmkRight = 180,
    dmkActivate = 181,
};

class DvdEngine {
public:
    virtual ~DvdEngine() = default;

    // Opens the disc and starts playback; on failure regionError says whether the
    // disc's region caused it.
    virtual BOOL Open(HWND videoWindow, const std::wstring& ifoPath, BOOL wide, int parentalLevel,
                      BOOL* regionError) = 0;
    virtual HRESULT Close() = 0;
    virtual BOOL MenuAction(int key) = 0;
    // 3 the root menu, 2 the title menu.
    virtual HRESULT ShowMenu(int kind) = 0;
    virtual BOOL NextChapter() = 0;
    virtual BOOL PreviousChapter() = 0;
    virtual HRESULT PlayNormal() = 0;
    virtual HRESULT SlowForward() = 0;
    virtual HRESULT FastForward() = 0;
    virtual HRESULT PlayBackwards() = 0;
    virtual HRESULT NormalSpeed() = 0;
    virtual HRESULT Resume() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run() = 0;
    // 1 is normal play.
    virtual int GetPlayState() = 0;
    virtual HRESULT ChangeSubtitle() = 0;
    virtual HRESULT ChangeAngle() = 0;
    virtual HRESULT ChangeLanguage() = 0;
    // level 0..100.
    virtual void SetVolume(BOOL mute, int level) = 0;
    virtual void GetSpeed(int* speed) = 0;
    virtual void GetSubtitleText(std::wstring* text) = 0;
    virtual void GetAngleText(std::wstring* text) = 0;
    virtual void GetAudioText(std::wstring* text) = 0;
    // The open disc is on the drive named by its mount point or its device node (exact
    // text).
    virtual BOOL IsOnDrive(const std::wstring& drive) = 0;
    // Non-zero when the disc went back to normal speed since the last poll.
    virtual BOOL TestBackToNormal() = 0;
    virtual int GetDomain() = 0;
    virtual BOOL SelectAudioStream(int index) = 0;
    virtual BOOL SelectSubpicture(int index, BOOL show) = 0;
    virtual HRESULT SelectAngle(int angle) = 0;
    virtual HRESULT PlayChapter(int chapter) = 0;
    virtual HRESULT PlayChapterInTitle(int title, int chapter) = 0;
    // 100-ns units.
    virtual void GetTimes(std::int64_t* position, std::int64_t* duration) = 0;
    // Each text may be null.
    virtual void GetPositionText(std::wstring* titleChapter, std::wstring* elapsed, std::wstring* total) = 0;
    virtual HRESULT PlayAtTime(int title, int chapter, int hours, int minutes, int seconds) = 0;
    virtual int GetChapter() = 0;
    virtual int GetTitle() = 0;
    virtual void Seek(std::int64_t time) = 0;
    virtual HRESULT Reserved(LONG value) = 0;
    virtual void SaveState(IStream* stream) = 0;
    virtual void RestoreState(IStream* stream) = 0;
    virtual HRESULT ApplyPreferredSubtitle() = 0;
    virtual HRESULT ApplyPreferredAudio() = 0;
    virtual BOOL IsPaused() = 0;
    virtual HRESULT FrameStep() = 0;
    virtual BOOL IsInMenu() = 0;
    virtual HRESULT SelectAtPosition(int x, int y) = 0;
    virtual HRESULT ActivateAtPosition(int x, int y) = 0;
    virtual HRESULT GetBrightness(int* value) = 0;
    virtual HRESULT GetSaturation(int* value) = 0;
    virtual HRESULT GetContrast(int* value) = 0;
    // 0..1000.
    virtual HRESULT SetBrightness(int value) = 0;
    virtual HRESULT SetSaturation(int value) = 0;
    virtual HRESULT SetContrast(int value) = 0;
    virtual HRESULT GetTvStandard(int* value) = 0;
    virtual HRESULT GetOutputFlags(int* value) = 0;
    virtual HRESULT SetOutputFlags(int value) = 0;
    virtual HRESULT GetOutputIndex(int* value) = 0;
    virtual HRESULT SetOutputIndex(int value) = 0;
    virtual HRESULT GetAspectMode(int* value) = 0;
    // 0, 1 or 2.
    virtual HRESULT SetAspectMode(int value) = 0;
    virtual BOOL GetAspectRatio(float* ratio) = 0;
};
