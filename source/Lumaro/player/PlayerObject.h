#pragma once
// The player object of the main program, as the host window and the frame hold it:
// page scripts see its ILumaroPlayer face, the frame its PlayerHostInterface. It is not
// reference counted: it lives from Player::Create to Player::Destroy whatever
// references others take. This player has nothing to play: it never plays, allows
// the screen saver and interface sounds, has no picture, no filters and no disc, and
// keeps the process values the frame hands it in the main settings record.
#include "Lumaro/player/PlayerHostInterface.h"
#include "idl/LumaroPlayer.h"
#include "idl/OSDScreenMode.h"
#include "platform/com/ComPtr.h"

#include <string>
#include <vector>

struct IFullScreenFrame;

// One filter of the playback graph: the filter, whether it offers property pages, and
// its display name.
struct GraphFilterEntry {
    ComPtr<IUnknown> filter;
    bool offersPropertyPages = false;
    std::wstring name;
};

class PlayerObject : public ILumaroPlayer, public PlayerHostInterface {
public:
    explicit PlayerObject(IFullScreenFrame* frame);
    virtual ~PlayerObject() = default;
    PlayerObject(const PlayerObject&) = delete;
    PlayerObject& operator=(const PlayerObject&) = delete;

    // Stores the display method and the folders; the thumbnail store and the playback
    // objects belong to playback, which this player does not do.
    virtual HRESULT Start(OSDScreenMode displayMethod, const std::wstring& dataFolder,
                          const std::wstring& programFilterPrefs, const std::wstring& dataFilterPrefs);
    virtual void Stop();
    // Requests from the host window; with nothing to play they change nothing.
    // flag 1: one path or URL; 0: the open-file dialog's list.
    virtual void PlayPath(const std::wstring&, LONG) {}
    // The filters of the playback graph: none without playback.
    virtual std::vector<GraphFilterEntry> GetGraphFilters() { return {}; }
    virtual void ShowFilterPropertyPages(const GraphFilterEntry&) {}
    // Plays the disc of the drive mounted there.
    virtual void PlayDriveLetter(const std::wstring&) {}
    // AutoPlay of the drive mounted there: flag 1 plays its media files, 0 its disc.
    virtual void AutoPlay(const std::wstring&, LONG) {}
    virtual void OnDriveInserted(const std::wstring&) {}
    virtual void OnDriveMediaChanged(const std::wstring&) {}
    // Around a power suspend and a screen hand-over; Resume (0) follows.
    virtual void Suspend() {}
    IFullScreenFrame* Frame() const { return frame_; }
    OSDScreenMode DisplayMethod() const { return displayMethod_; }

    // IUnknown: answers IUnknown and ILumaroPlayer; AddRef and Release do nothing.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return 0; }
    ULONG Release() override { return 0; }

    HRESULT GetPlayerMode(PlayerMode* mode) override;
    HRESULT get_playing(VARIANT_BOOL* playing) override;

    void Destroy() override;
    HRESULT QueryPlayer(REFIID riid, void** object) override;
    HRESULT FitVideoWindow() override { return S_OK; }
    HRESULT Tick(DWORD) override { return S_OK; }
    HRESULT OnGraphEvent(LONG, LONG) override { return S_OK; }
    HRESULT RestartGraph() override { return S_OK; }
    BOOL PushSubtitleFrame() override { return FALSE; }
    HRESULT HaltGraph(LONG* pausedState) override;
    HRESULT ResumeGraph(LONG) override { return S_OK; }
    HRESULT PollDiscTimers() override { return S_OK; }
    HRESULT DvdPointerMove(LONG, LONG) override { return S_OK; }
    HRESULT DvdPointerActivate(LONG, LONG) override { return S_OK; }
    HRESULT SetXcardSaturation(LONG value) override;
    HRESULT SetXcardContrast(LONG value) override;
    HRESULT SetXcardBrightness(LONG value) override;
    HRESULT SetXcardAudioMode(LONG) override { return S_OK; }
    HRESULT SetXcardOutputMode(LONG) override { return S_OK; }
    HRESULT ApplyXcardVgaMode() override { return S_OK; }
    HRESULT SetTvAspect(LONG value) override;
    HRESULT SetOverlaySaturation(LONG value) override;
    HRESULT SetOverlayContrast(LONG value) override;
    HRESULT SetOverlayBrightness(LONG value) override;
    HRESULT SetOverlaySharpness(LONG value) override;
    HRESULT SetOverlayHue(LONG value) override;
    HRESULT SetOverlayGamma(LONG value) override;
    HRESULT SetFlipVideo(LONG value) override;
    BOOL IsScreenSaverAllowed() override { return 1; }
    HRESULT PlayScreenSaverVideo(const wchar_t*) override { return S_OK; }
    HRESULT StopScreenSaverVideo() override { return S_OK; }
    BOOL CanPlayInterfaceSounds() override { return 1; }
    BOOL WantsPlainPicture() override { return 0; }
    HRESULT GetCurrentItemInfo(LONG kind, std::wstring* first, std::wstring* second, BOOL* flag) override;
    HRESULT GetPicture(LONG, LONG, float, PlayerPictures*) override { return S_OK; }
    HRESULT ReleaseVideoResources() override { return S_OK; }
    HRESULT GetXcardVideoSize(LONG*, LONG*) override { return S_OK; }
    HRESULT SetDisplayArea(LONG screenWidth, LONG screenHeight, LONG outputWidth, LONG outputHeight,
                           float aspect) override;
    BOOL CapturePicture(void*, LONG, LONG) override { return 0; }
    HRESULT Resume(LONG) override { return S_OK; }
    HRESULT CheckDriveMedia() override { return S_OK; }
    HRESULT OnFrameMessage(WPARAM) override { return S_OK; }
    HRESULT PlayPathList(const wchar_t*, LONG) override { return S_OK; }

private:
    // In `method` only: stores the value in the field of the main settings record.
    HRESULT StoreInMethod(OSDScreenMode method, DWORD& field, LONG value);

    IFullScreenFrame* frame_;
    OSDScreenMode displayMethod_ = osmOverlay;
    struct DisplayArea {
        LONG screenWidth = 0;
        LONG screenHeight = 0;
        LONG outputWidth = 0;
        LONG outputHeight = 0;
        float aspect = 0;
    } displayArea_;
};

namespace Player {

// A new player bound to the frame; E_OUTOFMEMORY when it cannot be made.
HRESULT Create(IFullScreenFrame* frame, PlayerObject** player);
// Destroys the player (once, at exit).
void Destroy(PlayerObject* player);
// Prepares playback for the display method; its failure stops the host's start.
HRESULT Start(PlayerObject* player, OSDScreenMode displayMethod, const std::wstring& dataFolder,
              const std::wstring& programFilterPrefs, const std::wstring& dataFilterPrefs);
// Stops playback and releases the playback objects (at exit, before the frame goes).
void Stop(PlayerObject* player);
void PlayPath(PlayerObject* player, const std::wstring& path, LONG flag);
std::vector<GraphFilterEntry> GetGraphFilters(PlayerObject* player);
// Shows the filter's property pages in a modal frame captioned "Lumaro".
void ShowFilterPropertyPages(PlayerObject* player, const GraphFilterEntry& entry);
// The drive's mount point, where a drive letter and colon name it elsewhere.
void PlayDriveLetter(PlayerObject* player, const std::wstring& mountPoint);
void AutoPlay(PlayerObject* player, const std::wstring& mountPoint, LONG flag);
void OnDriveInserted(PlayerObject* player, const std::wstring& mountPoint);
void OnDriveMediaChanged(PlayerObject* player, const std::wstring& mountPoint);
void Suspend(PlayerObject* player);
void Resume(PlayerObject* player, LONG value);
}

// The CD access layer, started after a successful start and stopped at exit. Disc
// access comes with disc playback: until then there is nothing to start or stop.
HRESULT StartCdAccess();
void StopCdAccess();
