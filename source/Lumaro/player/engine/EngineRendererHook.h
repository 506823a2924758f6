#pragma once
// The presenter the engine gives each of its graphs: the VMR-9 renderer of the Direct3D
// display method joins the frame's render loop as a stream when the graph adds it, and
// leaves it when the graph is torn down (always stopped by then). The picture's size
// and aspect go to the same stream. The Overlay Mixer of the overlay display method is
// attached to the frame when the graph announces it, its graph's video window then
// covering the frame's window, and detached when the graph's renderers go; a graph that
// announced none detaches nothing.
#include "Lumaro/graph/RendererHook.h"

class PlaybackEngine;

class EngineRendererHook final : public RendererHook {
public:
    explicit EngineRendererHook(PlaybackEngine* engine) : engine_(engine) {}

    HRESULT AttachRenderer(IBaseFilter* renderer, DWORD* cookie) override;
    HRESULT DetachRenderer(DWORD cookie) override;
    HRESULT SetVideoSize(DWORD cookie, LONG width, LONG height, float aspect) override;
    HRESULT GetAspectRatio(DWORD cookie, float* aspect) override;
    void AnnounceOverlayMixer(IBaseFilter* mixer) override;
    void RenderersGone() override;

private:
    PlaybackEngine* engine_;
    // This graph's mixer is attached to the frame.
    bool overlayMixerAttached_ = false;
};
