#pragma once
// The presenter a graph's owner may give it for the video of output kind 1: the VMR9
// renderer in renderless mode draws nothing by itself, so the graph hands it to the
// hook as soon as it joins the graph and takes it back when the graph is torn down.
// The graph also reports the picture's size and aspect, announces the Overlay Mixer of
// output kind 0 and says when its renderers go away. Not counted: the owner outlives
// the graph. Every call comes from the graph's thread.
#include "platform/com/HResult.h"

struct IBaseFilter;

class RendererHook {
public:
    // The renderer is in the graph but not yet connected; cookie names it in the calls
    // that follow.
    virtual HRESULT AttachRenderer(IBaseFilter* renderer, DWORD* cookie) = 0;
    // Called only while the renderer's graph is stopped.
    virtual HRESULT DetachRenderer(DWORD cookie) = 0;
    virtual HRESULT SetVideoSize(DWORD cookie, LONG width, LONG height, float aspect) = 0;
    virtual HRESULT GetAspectRatio(DWORD cookie, float* aspect) = 0;
    // A rendered graph of output kind 0 is about to run through this mixer.
    virtual void AnnounceOverlayMixer(IBaseFilter* mixer) = 0;
    // The graph is being torn down: its renderers are released next.
    virtual void RenderersGone() = 0;

protected:
    ~RendererHook() = default;
};
