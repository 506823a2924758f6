#pragma once
// The presenter's door to the frame: forwards the presenter's rendering and device
// callbacks to the frame's render client; keeps the presenter and the mixer.
#include "Lumaro/display/DisplayInterfaces.h"
#include "platform/com/ComObject.h"
#include "platform/kernel/CriticalSection.h"

class VideoSource final : public ComObject<IVideoSource> {
public:
    // The chain hands over the frame's client and the mixer before the presenter starts.
    void SetClient(IRenderClient* client) { client_ = client; }
    void SetMixer(IVideoMixer* mixer) { mixer_ = mixer; }
    void ReleaseClient() { client_ = nullptr; }

    HRESULT SetDevice(IDirect3DDevice9* device) override;
    HRESULT OnDeviceCreated(IDirect3DDevice9* device) override;
    HRESULT OnDeviceLost() override;
    HRESULT InterfaceChanged(IDirect3DDevice9* device) override;
    HRESULT RenderInterface(IDirect3DDevice9* device, LONG x, LONG y, LONG width, LONG height) override;
    HRESULT GetClient(IRenderClient** client) override;
    HRESULT SetPresenter(ID3DPresenter* presenter) override;
    HRESULT GetPresenter(ID3DPresenter** presenter) override;
    HRESULT GetDeviceOptions(LONG* windowed, LONG* maximized) override;
    HRESULT RenderWaitCursor(IDirect3DDevice9* device, LONG size, LONG* active, LONG* width, LONG* height,
                             float* progress, float* easedProgress) override;
    HRESULT GetPixelAspect(float* aspect) override;
    HRESULT GetClientSize(LONG* width, LONG* height) override;

private:
    CriticalSection lock_;
    ComPtr<ID3DPresenter> presenter_;
    ComPtr<IVideoMixer> mixer_;
    ComPtr<IRenderClient> client_;
};
