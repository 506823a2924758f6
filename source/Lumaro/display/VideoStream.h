#pragma once
// One VMR-9 filter attached to the render loop: the filter's surfaces, the texture each
// of its frames is copied into, and where and how large the picture stands on the
// screen. The stream's address is its handle and the filter's user id.
#include "Lumaro/display/DisplayInterfaces.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/core/Vmr9Interfaces.h"
#include "platform/kernel/CriticalSection.h"

#include <vector>

// The quad a stream is drawn with in one frame, and the zoom factor about its centre.
struct StreamQuad {
    VideoVertex vertices[4];
    RECT destination;
    RECT source;
    float factor;
};

class VideoStream {
public:
    static constexpr LONG Magic = 0x12345;
    // Milliseconds a zoom change takes; each drawn frame counts as ZoomStep.
    static constexpr LONG ZoomDuration = 500;
    static constexpr LONG ZoomStep = 33;

    VideoStream() = default;
    VideoStream(const VideoStream&) = delete;
    VideoStream& operator=(const VideoStream&) = delete;

    StreamHandle Handle() const { return reinterpret_cast<StreamHandle>(this); }
    // The stream behind a handle whose magic is right, else null; the caller has made
    // sure the handle is a listed stream.
    static VideoStream* FromCheckedHandle(StreamHandle handle);

    void SetVideoSize(LONG width, LONG height, float aspect);
    void SetOutput(LONG x, LONG y, LONG width, LONG height, float zoom);
    void GetVideoSize(LONG* width, LONG* height);
    // The quad of this frame; advances the zoom animation by one step.
    StreamQuad NextQuad();
    // The texture frames are copied into (may be null), under the stream lock.
    ComPtr<IDirect3DTexture9> CurrentTexture();
    void ReleaseTextures();

    // Fields the render loop reads and writes under its own lock.
    LONG magic = Magic;
    LONG videoWidth = 0;
    LONG videoHeight = 0;
    LONG textureWidth = 0;
    LONG textureHeight = 0;
    float aspect = 0;
    // Guards the output, the zoom and the texture pointers.
    CriticalSection lock;
    ComPtr<IDirect3DTexture9> texture;
    ComPtr<IDirect3DSurface9> textureSurface;
    std::vector<ComPtr<IDirect3DSurface9>> surfaces;
    ComPtr<IFilterGraph> graph;
    ComPtr<IVMRSurfaceAllocatorNotify9> notify;
    ComPtr<IBaseFilter> filter;

private:
    LONG outputX_ = 0;
    LONG outputY_ = 0;
    LONG outputWidth_ = 0;
    LONG outputHeight_ = 0;
    float zoomTarget_ = 1.0f;
    float zoomCurrent_ = 1.0f;
    float zoomStart_ = 1.0f;
    LONG zoomTimeLeft_ = 0;
};
