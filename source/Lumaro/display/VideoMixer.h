#pragma once
// The video layer of every frame: one layer per VMR-9 stream of the render loop,
// drawn through the colour-adjustment shader in z-order; without streams the
// slideshow picture the player offers (cross-fade, rotation, zoom), a fading copy
// of the last picture and the engine's background video picture.
#include "Lumaro/display/DisplayInterfaces.h"
#include "platform/com/ComObject.h"
#include "platform/d3dmath/D3DX9Math.h"
#include "platform/kernel/CriticalSection.h"

#include <vector>

struct VideoLayer {
    StreamHandle handle = 0;
    VideoVertex vertices[4] = {};
    float alpha = 1.0f;
    RECT destination = {};
    RECT source = {};
    float zoom = 1.0f;
    // 0 is the top.
    LONG z = 0;
};

class VideoMixer final : public ComObject<IVideoMixer> {
public:
    // Frames a picture that stopped coming is still drawn, fading, plus one.
    static constexpr LONG FadeFrames = 5;

    HRESULT SetPresenter(ID3DPresenter* presenter) override;
    HRESULT GetPresenter(ID3DPresenter** presenter) override;
    HRESULT SetDevice(IDirect3DDevice9* device) override;
    HRESULT IsReady() override;
    HRESULT Draw(IDirect3DDevice9* device, IDirect3DPixelShader9* shader, float pixelAspect, IRenderClient* client,
                 LONG width, LONG height, LONG* picturePacing) override;
    HRESULT IsMoving() override;
    HRESULT GetStreamVideoSize(StreamHandle handle, LONG* width, LONG* height) override;
    HRESULT GetStreamSourceRect(StreamHandle handle, RECT* rect) override;
    HRESULT GetStreamDestRect(StreamHandle handle, RECT* rect) override;
    HRESULT GetStreamZOrder(StreamHandle handle, LONG* z) override;
    HRESULT SetStreamZOrder(StreamHandle handle, LONG z) override;
    HRESULT GetStreamAlpha(StreamHandle handle, float* alpha) override;
    HRESULT SetStreamAlpha(StreamHandle handle, float alpha) override;
    HRESULT GetUserValue(LONG* value) override;
    HRESULT SetUserValue(LONG value) override;
    HRESULT AddStream(StreamHandle handle, LONG videoWidth, LONG videoHeight, LONG textureWidth,
                      LONG textureHeight) override;
    HRESULT RemoveStream(StreamHandle handle) override;
    HRESULT ReleaseDeviceResources() override;

private:
    // The layer of a handle (0: the first layer), or null; under the lock.
    VideoLayer* FindLayer(StreamHandle handle);
    // Layers by list position: the first gets count - 1, the last 0.
    void RenumberLayers();
    HRESULT DrawStreams(IDirect3DDevice9* device, IDirect3DPixelShader9* shader, LONG fullClient, LONG width,
                        LONG height);
    HRESULT DrawSlideshow(IDirect3DDevice9* device, float pixelAspect, const PlayerPictureQuad& a,
                          const PlayerPictureQuad& b, float progress);
    HRESULT DrawWithoutPicture(IDirect3DDevice9* device, float pixelAspect, IRenderClient* client, LONG layoutValue,
                               LONG fullClient, LONG width, LONG height);
    void RememberPicture(IDirect3DTexture9* texture, const VideoVertex* vertices, const D3DXMATRIX& world);

    LONG ready_ = 0;
    CriticalSection lock_;
    std::vector<VideoLayer> layers_;
    ComPtr<ID3DPresenter> presenter_;
    LONG userValue_ = 0;
    ComPtr<IDirect3DTexture9> lastTexture_;
    VideoVertex lastVertices_[4] = {};
    D3DXMATRIX lastWorld_;
    LONG fadeCounter_ = 0;
};
