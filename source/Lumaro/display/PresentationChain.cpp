/*
 * Builds and tears down the frame's output objects. Create makes all four before wiring any of
 * them, initializes the presenter with its mixer and source, hands it to the render loop, then
 * fills the base class's faces by asking the loop and the presenter for them. The render client
 * must be set first, because Create passes it on to the video source. renderLoop_ doubles as the
 * mark of a created chain: another Create is refused until a release clears it.
 */
#include "Lumaro/display/PresentationChain.h"

#include "Lumaro/display/D3DPresenter.h"
#include "Lumaro/display/RenderLoop.h"
#include "Lumaro/display/VideoMixer.h"
#include "Lumaro/display/VideoSource.h"
#include "platform/dshow/core/Codes.h"

PresentationChainBase::~PresentationChainBase()
{
    ReleaseBase();
}

void PresentationChainBase::Release()
{
    ReleaseBase();
}

void PresentationChainBase::ReleaseBase()
{
    // The loop is terminated while the presenter, mixer and source are still held here.
    if (renderLoop_)
        renderLoop_->Terminate();
    renderLoop_ = nullptr;
    presenter_ = nullptr;
    mixer_ = nullptr;
    videoSource_ = nullptr;
}

PresentationChain::PresentationChain() = default;

PresentationChain::~PresentationChain()
{
    // Runs before the base destructor, whose ReleaseBase then finds renderLoop_ null and skips
    // Terminate.
    PresentationChain::Release();
}

HRESULT PresentationChain::Create(HWND window, HWND focusWindow)
{
    if (renderLoop_)
        return VFW_E_WRONG_STATE;
    ComPtr<RenderLoop> renderLoop = MakeComObject<RenderLoop>();
    ComPtr<D3DPresenter> presenter = MakeComObject<D3DPresenter>();
    ownMixer_ = MakeComObject<VideoMixer>();
    videoSourceObject_ = MakeComObject<VideoSource>();
    if (!renderLoop || !presenter || !ownMixer_ || !videoSourceObject_)
        return E_OUTOFMEMORY;
    renderLoop_ = renderLoop;
    videoSourceObject_->SetClient(renderClient_.Get());
    videoSourceObject_->SetMixer(ownMixer_.Get());

    HRESULT hr = presenter->Initialize(window, focusWindow, 0, ownMixer_.Get(), videoSourceObject_.Get());
    if (SUCCEEDED(hr))
        hr = renderLoop_->Initialize(0, window, focusWindow, presenter.Get());
    if (SUCCEEDED(hr))
        hr = renderLoop_->GetPresenter(&presenter_);
    if (SUCCEEDED(hr))
        hr = presenter_->GetMixer(&mixer_);
    if (SUCCEEDED(hr))
        hr = presenter_->GetVideoSource(&videoSource_);
    if (SUCCEEDED(hr))
        hr = presenter_->SetFrameRate(FrameRate);
    // Goes through the local pointer, since presenter_ is still empty when an early step fails.
    if (FAILED(hr))
        presenter->Terminate();
    return hr;
}

void PresentationChain::Release()
{
    ReleaseBase();
    if (videoSourceObject_) {
        videoSourceObject_->ReleaseClient();
        videoSourceObject_ = nullptr;
    }
    renderClient_ = nullptr;
}

HRESULT PresentationChain::GetRenderLoop(IRenderLoop** renderLoop)
{
    if (!renderLoop)
        return E_POINTER;
    return renderLoop_.CopyTo(renderLoop);
}

HRESULT PresentationChain::GetPresenter(ID3DPresenter** presenter)
{
    if (!presenter)
        return E_POINTER;
    return presenter_.CopyTo(presenter);
}
