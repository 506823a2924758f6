#pragma once
// A render client that records what the presenter asks of it and draws what a test
// sets up: a rectangle of the interface, a square wait cursor and a slideshow pair, or
// the pictures of a slideshow hook as the frame's would give them.
#include "Lumaro/display/DisplayInterfaces.h"
#include "Lumaro/player/PlayerHostInterface.h"
#include "platform/com/ComObject.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class RecordingClient final : public ComObject<IRenderClient> {
public:
    // The frame window's client size.
    LONG clientWidth = 64;
    LONG clientHeight = 64;
    LONG windowed = 1;
    LONG maximized = 0;
    // The interface: a rectangle of one colour over these interface columns (none
    // when the colour is 0).
    D3DCOLOR interfaceColour = 0;
    LONG interfaceLeft = 0;
    LONG interfaceRight = 0;
    // What InterfaceChanged answers: whether the interface draws otherwise than before.
    bool interfaceChanges = true;
    // The wait cursor: an opaque square of this colour over its whole target.
    D3DCOLOR waitCursorColour = 0;
    // The slideshow: pictures offered while picturesLeft is above 0, one a frame.
    IDirect3DTexture9* pictureA = nullptr;
    IDirect3DTexture9* pictureB = nullptr;
    float progress = 1.0f;
    float angle = 0;
    // The pictures' size, centred on the client area; 0 covers it whole.
    float pictureWidth = 0;
    float pictureHeight = 0;
    std::atomic<int> picturesLeft{0};
    // When set, the slideshow pair comes from this hook, called once a frame with the
    // record preset to no picture, instead of from the fields above.
    std::function<void(LONG width, LONG height, float pixelAspect, PlayerPictures* pictures)> pictureHook;
    std::atomic<int> devicesCreated{0};
    std::atomic<int> devicesLost{0};

    HRESULT OnDeviceCreated(IDirect3DDevice9* device) override;
    HRESULT OnDeviceLost() override;
    HRESULT InterfaceChanged(IDirect3DDevice9*) override { return interfaceChanges ? S_OK : S_FALSE; }
    HRESULT RenderInterface(IDirect3DDevice9* device, LONG x, LONG y, LONG width, LONG height) override;
    HRESULT GetDeviceOptions(LONG* windowedOut, LONG* maximizedOut) override;
    HRESULT RenderWaitCursor(IDirect3DDevice9* device, LONG size, LONG* active, LONG* width, LONG* height,
                             float* progressOut, float* easedProgress) override;
    HRESULT GetPixelAspect(float* aspect) override;
    HRESULT ComputeVideoQuad(LONG layoutValue, float pixelAspect, LONG width, LONG height) override;
    HRESULT GetVideoTexture(IDirect3DTexture9** texture) override;
    HRESULT GetVideoQuad(VideoVertex* vertices) override;
    HRESULT GetVideoLayout(LONG* layoutValue, LONG* fullClient) override;
    HRESULT GetClientSize(LONG* width, LONG* height) override;
    HRESULT GetPicture(LONG width, LONG height, float pixelAspect, LONG* hasPicture, PlayerPictureQuad* a,
                       PlayerPictureQuad* b, float* progressOut) override;
};

// A hidden frame window of the client size, and the presenter's back buffer read back.
HWND MakeHiddenWindow(int width, int height);
std::vector<std::uint32_t> ReadPresenterBackBuffer(ID3DPresenter* presenter, UINT* width);
// Draws a quad of one colour over the pixel rectangle with the device's current world.
void FillPixels(IDirect3DDevice9* device, float left, float top, float right, float bottom, D3DCOLOR colour);
