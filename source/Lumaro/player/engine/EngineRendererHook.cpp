// The engine's graphs hand their VMR-9 renderer to the frame's render loop and their
// Overlay Mixer to the frame's overlay output, with the video window over the frame's.
#include "Lumaro/player/engine/EngineRendererHook.h"

#include "Lumaro/player/engine/PlaybackEngine.h"
#include "idl/FullScreenFrameInterface.h"

HRESULT EngineRendererHook::AttachRenderer(IBaseFilter* renderer, DWORD* cookie)
{
    *cookie = 0;
    if (engine_->frame_ == nullptr)
        return E_UNEXPECTED;
    return engine_->frame_->AddVideoFilter(renderer, cookie);
}

HRESULT EngineRendererHook::DetachRenderer(DWORD cookie)
{
    return engine_->frame_ != nullptr ? engine_->frame_->RemoveVideoFilter(cookie) : E_UNEXPECTED;
}

HRESULT EngineRendererHook::SetVideoSize(DWORD cookie, LONG width, LONG height, float aspect)
{
    return engine_->frame_ != nullptr ? engine_->frame_->SetStreamVideoSize(cookie, width, height, aspect)
                                      : E_UNEXPECTED;
}

HRESULT EngineRendererHook::GetAspectRatio(DWORD cookie, float* aspect)
{
    return engine_->frame_ != nullptr ? engine_->frame_->GetStreamAspect(cookie, aspect) : E_UNEXPECTED;
}

void EngineRendererHook::AnnounceOverlayMixer(IBaseFilter* mixer)
{
    if (engine_->frame_ != nullptr)
        overlayMixerAttached_ = SUCCEEDED(engine_->frame_->AttachOverlayMixer(mixer));
    // The mixer shows nothing until its graph's video window has a place: the frame fits
    // it only when the frame window's size changes, which may be long before this graph.
    FILTER_INFO info{};
    if (mixer && SUCCEEDED(mixer->QueryFilterInfo(&info))) {
        ComPtr<IFilterGraph> graph;
        graph.Attach(info.pGraph);
        engine_->FitVideoWindow(graph.Get());
    }
}

void EngineRendererHook::RenderersGone()
{
    if (!overlayMixerAttached_)
        return;
    overlayMixerAttached_ = false;
    if (engine_->frame_ != nullptr)
        engine_->frame_->DetachOverlayMixer();
}
