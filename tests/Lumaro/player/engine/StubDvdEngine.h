/*
 * Gives tests a DVD engine that touches no drive and keeps no state, so that code written against
 * DvdEngine can run without a disc. Calls have no effect on one another: playing, pausing or
 * seeking does not change what the state queries answer later. Most methods that fill in a result
 * leave the caller's variable as it was, so callers must give it a value first. A test that needs
 * a command to show its effect has to override both the command and the query.
 */
#pragma once
// A DVD engine for the engine's and the selection's tests: fixed, neutral answers (normal
// play, chapter 1 of title 1, no streams, no Xcard picture controls); tests derive from it
// and override what they watch.
#include "Lumaro/player/engine/DvdEngine.h"

#include <cstdint>
#include <string>

namespace engine_test {

class StubDvdEngine : public DvdEngine {
public:
    // Reports that no disc was opened and does not write the last argument. A test of a DVD that
    // plays must override this or set up the playing state in another way.
    BOOL Open(HWND, const std::wstring&, BOOL, int, BOOL*) override { return FALSE; }
    HRESULT Close() override { return S_OK; }
    BOOL MenuAction(int) override { return TRUE; }
    HRESULT ShowMenu(int) override { return S_OK; }
    BOOL NextChapter() override { return TRUE; }
    BOOL PreviousChapter() override { return TRUE; }
    HRESULT PlayNormal() override { return S_OK; }
    HRESULT SlowForward() override { return S_OK; }
    HRESULT FastForward() override { return S_OK; }
    HRESULT PlayBackwards() override { return S_OK; }
    HRESULT NormalSpeed() override { return S_OK; }
    HRESULT Resume() override { return S_OK; }
    HRESULT Pause() override { return S_OK; }
    HRESULT Run() override { return S_OK; }
    int GetPlayState() override { return 1; }
    HRESULT ChangeSubtitle() override { return S_OK; }
    HRESULT ChangeAngle() override { return S_OK; }
    HRESULT ChangeLanguage() override { return S_OK; }
    void SetVolume(BOOL, int) override {}
    // Writes nothing, like the text getters below, so the caller goes on with the value it passed
    // in.
    void GetSpeed(int*) override {}
    void GetSubtitleText(std::wstring*) override {}
    void GetAngleText(std::wstring*) override {}
    void GetAudioText(std::wstring*) override {}
    BOOL IsOnDrive(const std::wstring&) override { return FALSE; }
    BOOL TestBackToNormal() override { return FALSE; }
    int GetDomain() override { return 0; }
    BOOL SelectAudioStream(int) override { return FALSE; }
    BOOL SelectSubpicture(int, BOOL) override { return FALSE; }
    HRESULT SelectAngle(int) override { return S_OK; }
    HRESULT PlayChapter(int) override { return S_OK; }
    HRESULT PlayChapterInTitle(int, int) override { return S_OK; }
    // Unlike the other getters that return void, this one writes both results, so a caller may
    // pass variables without a starting value.
    void GetTimes(std::int64_t* position, std::int64_t* duration) override
    {
        *position = 0;
        *duration = 0;
    }
    void GetPositionText(std::wstring*, std::wstring*, std::wstring*) override {}
    HRESULT PlayAtTime(int, int, int, int, int) override { return S_OK; }
    int GetChapter() override { return 1; }
    int GetTitle() override { return 1; }
    void Seek(std::int64_t) override {}
    HRESULT Reserved(LONG) override { return S_OK; }
    // Puts nothing into the stream, and RestoreState reads nothing from it, so the stream's
    // position does not move.
    void SaveState(IStream*) override {}
    void RestoreState(IStream*) override {}
    HRESULT ApplyPreferredSubtitle() override { return S_OK; }
    HRESULT ApplyPreferredAudio() override { return S_OK; }
    BOOL IsPaused() override { return FALSE; }
    HRESULT FrameStep() override { return S_OK; }
    BOOL IsInMenu() override { return FALSE; }
    HRESULT SelectAtPosition(int, int) override { return S_OK; }
    HRESULT ActivateAtPosition(int, int) override { return S_OK; }
    // The picture getters fail while their setters below succeed, so a caller that checks the
    // getter first sees no such control.
    HRESULT GetBrightness(int*) override { return E_FAIL; }
    HRESULT GetSaturation(int*) override { return E_FAIL; }
    HRESULT GetContrast(int*) override { return E_FAIL; }
    HRESULT SetBrightness(int) override { return S_OK; }
    HRESULT SetSaturation(int) override { return S_OK; }
    HRESULT SetContrast(int) override { return S_OK; }
    HRESULT GetTvStandard(int*) override { return E_FAIL; }
    HRESULT GetOutputFlags(int*) override { return E_FAIL; }
    // For the output flags, output index and aspect mode the setters fail as well as the getters.
    HRESULT SetOutputFlags(int) override { return E_FAIL; }
    HRESULT GetOutputIndex(int*) override { return E_FAIL; }
    HRESULT SetOutputIndex(int) override { return E_FAIL; }
    HRESULT GetAspectMode(int*) override { return E_FAIL; }
    HRESULT SetAspectMode(int) override { return E_FAIL; }
    // FALSE means that there is no ratio to use; the float is not written.
    BOOL GetAspectRatio(float*) override { return FALSE; }
};

} // namespace engine_test
