#pragma once
// The player's face towards the host window, the frame, the settings object and the
// presentation chain, in slot order; slot 0 destroys the player. Operations that change
// a process value store it in the main settings record. Operations marked "guarded" do
// nothing while the engine starts an item.
#include "idl/OSDScreenMode.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"
#include "platform/window/WindowTypes.h"

#include <string>

class DeviceContext;
struct IDirect3DTexture9;

// One slideshow picture as the presentation chain draws it: the texture (with a
// reference the caller releases), its place in pixels, its texture coordinates and
// its rotation and zoom.
struct PlayerPictureQuad {
    IDirect3DTexture9* texture = nullptr;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    float u[4] = {};
    float v[4] = {};
    float angle = 0;
    float zoom = 1.0f;
};

// The current and the previous slideshow picture and the cross-fade between them (1.0
// when no fade runs). A picture is drawn only when hasPicture is set.
struct PlayerPictures {
    BOOL hasPicture = FALSE;
    PlayerPictureQuad current;
    PlayerPictureQuad previous;
    float fadeProgress = 1.0f;
};

// One filter of the playback graph: the filter, whether it offers property pages, and
// its display name.
struct GraphFilterEntry {
    ComPtr<IUnknown> filter;
    bool offersPropertyPages = false;
    std::wstring name;
};

struct PlayerHostInterface {
    virtual void Destroy() = 0;
    // The two preference paths are the program folder's and the data folder's filter
    // preference files of the display method.
    virtual HRESULT Start(OSDScreenMode displayMethod, const std::wstring& dataFolder,
                          const std::wstring& programFilterPrefs, const std::wstring& dataFilterPrefs) = 0;
    virtual HRESULT QueryPlayer(REFIID riid, void** object) = 0;
    virtual HRESULT FitVideoWindow() = 0;
    virtual HRESULT Tick(DWORD elapsedMilliseconds) = 0;
    // Once, before the frame is torn down: ends the current item, the queue, the
    // slideshow and the engine's threads.
    virtual HRESULT Shutdown() = 0;
    // The frame window's graph notifications: source 1 for WM_APP+1, 0 for WM_APP+2.
    virtual HRESULT OnGraphEvent(LONG source, LONG parameter) = 0;
    // WM_APP+3: the second graph's notifications.
    virtual HRESULT OnSecondGraphEvent() = 0;
    // Non-zero when a subtitle picture was delivered.
    virtual BOOL PushSubtitleFrame() = 0;
    // The active graph's picture size; 0 and 0 while nothing shows.
    virtual HRESULT GetVideoSize(LONG* width, LONG* height) = 0;
    virtual HRESULT ShowFilterPropertyPages(const GraphFilterEntry& entry) = 0;
    virtual HRESULT HaltGraph(LONG* pausedState) = 0;
    virtual HRESULT ResumeGraph(LONG pausedState) = 0;
    // Slot 13 has no operation.
    virtual HRESULT Reserved() = 0;
    virtual HRESULT PollDiscTimers() = 0;
    virtual HRESULT DvdMouseMove(LONG x, LONG y) = 0;
    virtual HRESULT DvdMouseClick(LONG x, LONG y) = 0;
    // Xcard output only: the value clamped to 0..1000.
    virtual HRESULT SetXcardSaturation(LONG value) = 0;
    virtual HRESULT SetXcardContrast(LONG value) = 0;
    virtual HRESULT SetXcardBrightness(LONG value) = 0;
    virtual HRESULT SetXcardAudioMode(LONG value) = 0;
    virtual HRESULT SetXcardOutputMode(LONG value) = 0;
    // SetXcardOutputMode with the stored Xcard output mode.
    virtual HRESULT ApplyXcardOutputMode() = 0;
    virtual HRESULT SetTvAspect(LONG value) = 0;
    // Overlay output only.
    virtual HRESULT SetOverlaySaturation(LONG value) = 0;
    virtual HRESULT SetOverlayContrast(LONG value) = 0;
    virtual HRESULT SetOverlayBrightness(LONG value) = 0;
    virtual HRESULT SetOverlaySharpness(LONG value) = 0;
    virtual HRESULT SetOverlayHue(LONG value) = 0;
    virtual HRESULT SetOverlayGamma(LONG value) = 0;
    virtual HRESULT SetFlipVideo(LONG value) = 0;
    // Media arrived in or left the drive mounted there (WM_APP+5, WM_APP+4).
    virtual HRESULT OnDriveMediaChanged(const std::wstring& mountPoint) = 0;
    virtual HRESULT OnDriveInserted(const std::wstring& mountPoint) = 0;
    // AutoPlay of a drive: scan 1 plays its media files, 0 its disc.
    virtual HRESULT PlayDriveOrScan(const std::wstring& mountPoint, LONG scan) = 0;
    // Non-zero while nothing plays that the user watches or hears; the frame counts
    // idle time only then.
    virtual BOOL IsQuiet() = 0;
    // Plays a video of the frame's own in the engine's second graph, and closes it.
    virtual HRESULT PlaySideVideo(const wchar_t* path) = 0;
    virtual HRESULT CloseSideVideo() = 0;
    // Non-zero when interface sounds may play now.
    virtual BOOL MaySoundUi() = 0;
    // Non-zero while the queue moves from one video item to the next.
    virtual BOOL IsInVideoTransition() = 0;
    // Kind 0: the resource, the part's resource and whether an item is being started;
    // kind 1: the slideshow's current picture.
    virtual HRESULT GetNowPlayingSource(LONG kind, std::wstring* resource, std::wstring* partResource,
                                        BOOL* starting) = 0;
    // The slideshow's drawing hooks. Render sets hasPicture to whether a slideshow runs
    // and writes nothing else without one: the caller presets the record.
    virtual HRESULT Render(LONG width, LONG height, float pixelAspect, PlayerPictures* pictures) = 0;
    virtual HRESULT ReleaseTextures() = 0;
    // The caller passes 720 and 480 and uses what comes back.
    virtual HRESULT GetTvFrameSize(LONG* width, LONG* height) = 0;
    virtual HRESULT SetOutputGeometry(LONG screenWidth, LONG screenHeight, LONG outputWidth, LONG outputHeight,
                                      float aspect) = 0;
    // Paints the slideshow into the context over a black clear; 0 when no show runs.
    virtual BOOL Paint(DeviceContext* context) = 0;
    // 1 when a picture was drawn into the destination (32-bit pixels), else 0.
    virtual BOOL PaintToBuffer(void* destination, LONG width, LONG height) = 0;
    // Around a power suspend: Suspend closes the side video and the graphs; Resume
    // re-opens the Xcard output.
    virtual HRESULT Suspend() = 0;
    virtual HRESULT Resume(LONG reopen) = 0;
    // WM_APP+7: the disc lookup has answered.
    virtual HRESULT OnDiscInfoReady() = 0;
    // WM_APP+12: plays the queue's item at that play position.
    virtual HRESULT PlayQueueIndex(LONG position) = 0;
    // Names each ended by a null character, the list by an extra one: one path, or a
    // folder followed by file names in it. unlistedAsMedia plays files of types the
    // file-type table does not list (URLs among them).
    virtual HRESULT PlayPath(const wchar_t* paths, LONG unlistedAsMedia) = 0;
    virtual HRESULT PlayDriveLetter(const std::wstring& mountPoint) = 0;

protected:
    ~PlayerHostInterface() = default;
};
