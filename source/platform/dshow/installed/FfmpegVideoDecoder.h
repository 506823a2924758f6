#pragma once
// "FFmpeg Video Decoder": compressed video in (the subtypes CodecMediaTypes.h types),
// uncompressed pictures out, of the input's size: the planar YV12, NV12 and IYUV first,
// then RGB32 (bottom-up) for a renderer that takes nothing else.
// The output keeps the input's format: VIDEOINFOHEADER2 with its picture aspect and
// interlace flags when the input had one (or MPEG2VIDEOINFO), VIDEOINFOHEADER else.
//
// Each picture carries the time FFmpeg gives the frame (the packet times put back in
// display order) and lasts the stream's frame time (divided by the segment's rate, as
// its start was); a picture without a time, or with
// one inside the picture before (a container that times some packets in decoding
// order), follows on from the one before. Pictures that end before the segment's start
// (decoded from the key frame a seek went back to) are not delivered.
//
// A quality report more than a second late makes the decoder drop its input until the
// next sync point (key frame), after which pictures flow again; a flush resets the
// decoder. Damaged packets are dropped; other FFmpeg failures end the stream with their
// error.
#include "platform/dshow/core/TransformFilter.h"
#include "platform/dshow/installed/CodecSession.h"
#include "platform/dshow/installed/PictureConverter.h"

#include <atomic>
#include <memory>

class FfmpegVideoDecoder : public CTransformFilter {
public:
    static constexpr CLSID Clsid = MakeGuid("3C1F1E61-94D2-4E57-A0B8-1B6C7E2D5F01");

    FfmpegVideoDecoder();
    ~FfmpegVideoDecoder() override;

    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT CheckTransform(const CMediaType* input, const CMediaType* output) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;
    HRESULT BreakConnect(PIN_DIRECTION direction) override;
    HRESULT AlterQuality(Quality quality) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT EndFlush() override;

private:
    HRESULT DeliverFrames();
    HRESULT DeliverFrame(const AVFrame& frame);
    // Takes a type the renderer attached to a buffer (a new row length).
    HRESULT AdoptSampleType(IMediaSample* sample);
    void ResetDecoder();

    std::unique_ptr<CodecSession> session_;
    std::unique_ptr<PictureConverter> picture_;
    AvFramePtr frame_;
    int width_ = 0;
    int height_ = 0;
    REFERENCE_TIME frameTime_ = 0;
    REFERENCE_TIME nextStart_ = 0;
    bool haveNextStart_ = false;
    bool discontinuity_ = true;
    std::atomic<bool> skipToKeyFrame_{false};
};
