#pragma once
// What the presentation chain asks of the frame that owns it: the frame forwards
// each call to its current engine (or the player, for the slideshow picture).
#include "Lumaro/player/PlayerHostInterface.h"
#include "Lumaro/ui/drawing/VideoQuad.h"
#include "platform/com/Unknown.h"
#include "platform/d3d/Direct3DDevice9.h"

struct IRenderClient : IUnknown {
    static constexpr GUID Iid = MakeGuid("612B6940-289B-48AA-A02F-9DF41A1B14FF");
    // The engine binds the new device.
    virtual HRESULT OnDeviceCreated(IDirect3DDevice9* device) = 0;
    // The engine and the player release what they hold on the device.
    virtual HRESULT OnDeviceLost() = 0;
    // S_OK when the current engine's pages draw otherwise than at the last
    // RenderInterface, S_FALSE when they draw the same picture.
    virtual HRESULT InterfaceChanged(IDirect3DDevice9* device) = 0;
    // The current engine draws its pages into the rectangle of the render target.
    virtual HRESULT RenderInterface(IDirect3DDevice9* device, LONG x, LONG y, LONG width, LONG height) = 0;
    virtual HRESULT GetDeviceOptions(LONG* windowed, LONG* maximized) = 0;
    // The theme's 3D wait cursor into the current square target of side size; S_FALSE
    // when nothing was drawn (the cursor is hidden).
    virtual HRESULT RenderWaitCursor(IDirect3DDevice9* device, LONG size, LONG* active, LONG* width, LONG* height,
                                     float* progress, float* easedProgress) = 0;
    virtual HRESULT GetPixelAspect(float* aspect) = 0;
    virtual HRESULT ComputeVideoQuad(LONG layoutValue, float pixelAspect, LONG width, LONG height) = 0;
    // The engine's background video picture (counted), or null.
    virtual HRESULT GetVideoTexture(IDirect3DTexture9** texture) = 0;
    // The four corners of the quad ComputeVideoQuad made: top-left, top-right,
    // bottom-left, bottom-right.
    virtual HRESULT GetVideoQuad(VideoVertex* vertices) = 0;
    virtual HRESULT GetVideoLayout(LONG* layoutValue, LONG* fullClient) = 0;
    // The frame window's client size.
    virtual HRESULT GetClientSize(LONG* width, LONG* height) = 0;
    // The player's current (a) and previous (b) slideshow picture with the cross-fade
    // position (1.0 when no fade runs); writes nothing without a slideshow, so the
    // caller presets hasPicture to 0 and the zooms and progress to 1.0.
    virtual HRESULT GetPicture(LONG width, LONG height, float pixelAspect, LONG* hasPicture, PlayerPictureQuad* a,
                               PlayerPictureQuad* b, float* progress) = 0;
};
