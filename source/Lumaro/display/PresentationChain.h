#pragma once
// The frame's Direct3D output: creates the render loop, the presenter, the video
// mixer and the video source for the frame window, wires them together and keeps
// them until the frame closes. It has no logic beyond creation, binding and release.
#include "Lumaro/display/DisplayInterfaces.h"
#include "platform/com/ComPtr.h"

class VideoSource;

// What every chain holds once created: the four faces the frame reaches.
class PresentationChainBase {
public:
    virtual ~PresentationChainBase();
    virtual HRESULT Create(HWND window, HWND focusWindow) = 0;
    virtual void Release();

protected:
    // Terminates the render loop and lets the four faces go.
    void ReleaseBase();

    ComPtr<IRenderLoop> renderLoop_;
    ComPtr<ID3DPresenter> presenter_;
    ComPtr<IVideoMixer> mixer_;
    ComPtr<IVideoSource> videoSource_;
};

class PresentationChain final : public PresentationChainBase {
public:
    // A frame refresh of 15.15 frames per second (a 66 ms interval).
    static constexpr LONG FrameRate = 1515;

    PresentationChain();
    PresentationChain(const PresentationChain&) = delete;
    PresentationChain& operator=(const PresentationChain&) = delete;
    ~PresentationChain() override;

    // The frame's render client, set before Create.
    void SetRenderClient(IRenderClient* client) { renderClient_ = client; }
    HRESULT Create(HWND window, HWND focusWindow) override;
    void Release() override;
    HRESULT GetRenderLoop(IRenderLoop** renderLoop);
    HRESULT GetPresenter(ID3DPresenter** presenter);

private:
    ComPtr<IVideoMixer> ownMixer_;
    ComPtr<VideoSource> videoSourceObject_;
    ComPtr<IRenderClient> renderClient_;
};
