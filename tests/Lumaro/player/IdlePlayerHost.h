/*
 * Answers every call with a constant and holds no state, so calls may come in any order and any
 * number of times. The HRESULT methods return S_OK, apart from QueryPlayer, and write nothing
 * through their output pointers, so a caller sees the values it passed in. No method calls
 * another, which means that overriding one in a derived class changes that answer alone and leaves
 * the rest idle.
 */
#pragma once
// The player's host face answering as an idle player does: nothing plays, every call
// succeeds and changes nothing, no picture is drawn, the player is quiet and interface
// sounds may play. Tests derive from it and override the calls they watch.
#include "Lumaro/player/PlayerHostInterface.h"

#include <string>

class IdlePlayerHost : public PlayerHostInterface {
public:
    // Deletes nothing: whoever made the host still owns it afterwards, so it may be a local or a
    // member of a test.
    void Destroy() override {}
    HRESULT Start(OSDScreenMode, const std::wstring&, const std::wstring&, const std::wstring&) override
    {
        return S_OK;
    }
    // Fails whatever interface is asked for and leaves the pointer unwritten, so a caller has to
    // go by the result and not by the pointer.
    HRESULT QueryPlayer(REFIID, void**) override { return E_NOINTERFACE; }
    HRESULT FitVideoWindow() override { return S_OK; }
    HRESULT Tick(DWORD) override { return S_OK; }
    HRESULT Shutdown() override { return S_OK; }
    HRESULT OnGraphEvent(LONG, LONG) override { return S_OK; }
    HRESULT OnSecondGraphEvent() override { return S_OK; }
    BOOL PushSubtitleFrame() override { return FALSE; }
    // Success here does not mean a size was given: both numbers keep what the caller put in them.
    // A test that needs a picture size overrides this.
    HRESULT GetVideoSize(LONG*, LONG*) override { return S_OK; }
    HRESULT ShowFilterPropertyPages(const GraphFilterEntry&) override { return S_OK; }
    // The state is not written, and ResumeGraph ignores the one it gets, so the two need not be
    // paired.
    HRESULT HaltGraph(LONG*) override { return S_OK; }
    HRESULT ResumeGraph(LONG) override { return S_OK; }
    HRESULT Reserved() override { return S_OK; }
    HRESULT PollDiscTimers() override { return S_OK; }
    HRESULT DvdMouseMove(LONG, LONG) override { return S_OK; }
    HRESULT DvdMouseClick(LONG, LONG) override { return S_OK; }
    HRESULT SetXcardSaturation(LONG) override { return S_OK; }
    HRESULT SetXcardContrast(LONG) override { return S_OK; }
    HRESULT SetXcardBrightness(LONG) override { return S_OK; }
    HRESULT SetXcardAudioMode(LONG) override { return S_OK; }
    HRESULT SetXcardOutputMode(LONG) override { return S_OK; }
    HRESULT ApplyXcardOutputMode() override { return S_OK; }
    HRESULT SetTvAspect(LONG) override { return S_OK; }
    HRESULT SetOverlaySaturation(LONG) override { return S_OK; }
    HRESULT SetOverlayContrast(LONG) override { return S_OK; }
    HRESULT SetOverlayBrightness(LONG) override { return S_OK; }
    HRESULT SetOverlaySharpness(LONG) override { return S_OK; }
    HRESULT SetOverlayHue(LONG) override { return S_OK; }
    HRESULT SetOverlayGamma(LONG) override { return S_OK; }
    HRESULT SetFlipVideo(LONG) override { return S_OK; }
    HRESULT OnDriveMediaChanged(const std::wstring&) override { return S_OK; }
    HRESULT OnDriveInserted(const std::wstring&) override { return S_OK; }
    HRESULT PlayDriveOrScan(const std::wstring&, LONG) override { return S_OK; }
    BOOL IsQuiet() override { return TRUE; }
    HRESULT PlaySideVideo(const wchar_t*) override { return S_OK; }
    HRESULT CloseSideVideo() override { return S_OK; }
    BOOL MaySoundUi() override { return TRUE; }
    BOOL IsInVideoTransition() override { return FALSE; }
    // The strings and the flag stay as passed; a caller that starts them empty reads an empty
    // source.
    HRESULT GetNowPlayingSource(LONG, std::wstring*, std::wstring*, BOOL*) override { return S_OK; }
    HRESULT Render(LONG, LONG, float, PlayerPictures*) override { return S_OK; }
    HRESULT ReleaseTextures() override { return S_OK; }
    HRESULT GetTvFrameSize(LONG*, LONG*) override { return S_OK; }
    HRESULT SetOutputGeometry(LONG, LONG, LONG, LONG, float) override { return S_OK; }
    // FALSE here and in PaintToBuffer comes with the target left untouched.
    BOOL Paint(DeviceContext*) override { return FALSE; }
    BOOL PaintToBuffer(void*, LONG, LONG) override { return FALSE; }
    HRESULT Suspend() override { return S_OK; }
    HRESULT Resume(LONG) override { return S_OK; }
    HRESULT OnDiscInfoReady() override { return S_OK; }
    HRESULT PlayQueueIndex(LONG) override { return S_OK; }
    HRESULT PlayPath(const wchar_t*, LONG) override { return S_OK; }
    HRESULT PlayDriveLetter(const std::wstring&) override { return S_OK; }
};
