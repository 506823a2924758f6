#pragma once
// The renderer that ends analysis graphs on the video side: it shows nothing, lets a
// number of frames pass, copies the chosen one (optionally only a non-black one) into
// a bitmap and hands it out as a JPEG (IFrameGrabber). It takes YV12 and RGB32.
//
// Before it is armed, and once the frame is taken, every sample costs 200 ms, which
// slows the graph down between grabs. Waits are bounded and end early at the end of
// the stream. Paused, it steps frames (IVideoFrameStep).
#include "Lumaro/graph/filters/FilterControls.h"
#include "platform/dshow/core/BaseRenderer.h"
#include "platform/gfx/Bitmap.h"

#include <atomic>
#include <memory>
#include <vector>

class InternalVideoRenderer : public WithInterfaces<CBaseVideoRenderer, IFrameGrabber> {
public:
    static constexpr CLSID Clsid = MakeGuid("1ADBDCC9-B9BF-4997-9750-37B27799B9B0");

    // The pixel format codes of the connected type; only YV12 and RGB32 are grabbed.
    enum PixelCode { Yv12 = 0, Yuy2 = 1, Uyvy = 2, Yvyu = 3, Iyuv = 4, Rgb32 = 5, Rgb24 = 6, Unknown = -1 };

    InternalVideoRenderer();

    HRESULT Arm(LONG frames, BOOL capture, BOOL rejectBlank) override;
    HRESULT WaitForFrame(DWORD milliseconds) override;
    HRESULT SaveJpeg(DWORD reserved, DWORD milliseconds, IStream** stream, LONGLONG* size, LONG* width,
                     LONG* height) override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    // It shows no still while paused: every sample it renders counts as one let pass.
    bool OnReceiveFirstSample(IMediaSample*) override { return false; }
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT Stop() override;

private:
    // Takes the sample's picture, or none; under the lock.
    void TakePicture(IMediaSample* sample);
    void PauseGraph();

    CriticalSection lock_;
    std::unique_ptr<Bitmap> picture_;
    UniqueHandle frameReady_;
    LONG countdown_ = 0;
    LONG reload_ = 0;
    bool capture_ = false;
    bool rejectBlank_ = false;
    float aspect_ = 0;
    PixelCode pixelCode_ = Unknown;
    std::vector<BYTE> conversion_;
    std::atomic<bool> ended_{false};
};

// E_OUTOFMEMORY when allocation fails, CLASS_E_NOAGGREGATION with an outer object.
ComPtr<InternalVideoRenderer> CreateInternalVideoRenderer(IUnknown* outer, HRESULT* hr);
