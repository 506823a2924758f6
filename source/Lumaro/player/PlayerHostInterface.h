#pragma once
// The player's face towards the frame, the engines and the presentation chain, in
// slot order; slot 0 destroys the player. Operations that change a process value
// store it in the main settings record.
#include "platform/com/Unknown.h"
#include "platform/window/WindowTypes.h"

#include <string>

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

struct PlayerHostInterface {
    virtual void Destroy() = 0;
    virtual HRESULT QueryPlayer(REFIID riid, void** object) = 0;
    virtual HRESULT FitVideoWindow() = 0;
    virtual HRESULT Tick(DWORD elapsedMilliseconds) = 0;
    virtual HRESULT OnGraphEvent(LONG a, LONG b) = 0;
    virtual HRESULT RestartGraph() = 0;
    // Non-zero when a subtitle picture was delivered.
    virtual BOOL PushSubtitleFrame() = 0;
    virtual HRESULT HaltGraph(LONG* pausedState) = 0;
    virtual HRESULT ResumeGraph(LONG pausedState) = 0;
    virtual HRESULT PollDiscTimers() = 0;
    virtual HRESULT DvdPointerMove(LONG x, LONG y) = 0;
    virtual HRESULT DvdPointerActivate(LONG x, LONG y) = 0;
    virtual HRESULT SetXcardSaturation(LONG value) = 0;
    virtual HRESULT SetXcardContrast(LONG value) = 0;
    virtual HRESULT SetXcardBrightness(LONG value) = 0;
    virtual HRESULT SetXcardAudioMode(LONG value) = 0;
    virtual HRESULT SetXcardOutputMode(LONG value) = 0;
    virtual HRESULT ApplyXcardVgaMode() = 0;
    virtual HRESULT SetTvAspect(LONG value) = 0;
    virtual HRESULT SetOverlaySaturation(LONG value) = 0;
    virtual HRESULT SetOverlayContrast(LONG value) = 0;
    virtual HRESULT SetOverlayBrightness(LONG value) = 0;
    virtual HRESULT SetOverlaySharpness(LONG value) = 0;
    virtual HRESULT SetOverlayHue(LONG value) = 0;
    virtual HRESULT SetOverlayGamma(LONG value) = 0;
    virtual HRESULT SetFlipVideo(LONG value) = 0;
    // Non-zero while no video plays.
    virtual BOOL IsScreenSaverAllowed() = 0;
    virtual HRESULT PlayScreenSaverVideo(const wchar_t* path) = 0;
    virtual HRESULT StopScreenSaverVideo() = 0;
    // Non-zero when interface sounds may play now.
    virtual BOOL CanPlayInterfaceSounds() = 0;
    // While non-zero the engine offers no background picture.
    virtual BOOL WantsPlainPicture() = 0;
    // Kind 0: the current item's two texts and a flag; kind 1: a text of the picture show.
    virtual HRESULT GetCurrentItemInfo(LONG kind, std::wstring* first, std::wstring* second, BOOL* flag) = 0;
    // Writes nothing without a slideshow: the caller presets the record.
    virtual HRESULT GetPicture(LONG width, LONG height, float pixelAspect, PlayerPictures* pictures) = 0;
    virtual HRESULT ReleaseVideoResources() = 0;
    // The caller passes 720 and 480 and uses what comes back.
    virtual HRESULT GetXcardVideoSize(LONG* width, LONG* height) = 0;
    virtual HRESULT SetDisplayArea(LONG screenWidth, LONG screenHeight, LONG outputWidth, LONG outputHeight,
                                   float aspect) = 0;
    // 1 when a picture was drawn into the destination (32-bit pixels), else 0.
    virtual BOOL CapturePicture(void* destination, LONG width, LONG height) = 0;
    virtual HRESULT Resume(LONG value) = 0;
    virtual HRESULT CheckDriveMedia() = 0;
    virtual HRESULT OnFrameMessage(WPARAM wParam) = 0;
    // Names each ended by a null character, the list by an extra one.
    virtual HRESULT PlayPathList(const wchar_t* paths, LONG flags) = 0;

protected:
    ~PlayerHostInterface() = default;
};
