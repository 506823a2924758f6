#pragma once
// The QuickTime source's video pin "OutputVideo": the decoded pictures of the movie's
// first video track as UYVY, YUY2, RGB32, RGB565 or RGB555 (in that order of offer),
// one sample per frame in display order, times from the seek start divided by the
// rate. A frame that starts after the one expected next is held back until the
// frames before it have gone out (one frame at most). The renderer's lateness
// reports make the worker drop frames up to the next sync sample.
//
// A frame is copied into the sample only when it fits the connected type: a picture
// wider or taller than the type's, or a sample smaller than the type's rows, ends the
// stream (VFW_E_BUFFER_OVERFLOW) instead of being copied past the sample.
#include "Lumaro/graph/sources/QuickTimePin.h"
#include "Lumaro/graph/sources/QuickTimeWorker.h"

class QuickTimeVideoPin : public QuickTimePin {
public:
    QuickTimeVideoPin(QuickTimeSource& filter, QuickTimeWorker& worker, REFERENCE_TIME duration);

    // E_INVALIDARG for a negative position, VFW_S_NO_MORE_ITEMS past the fifth type.
    HRESULT GetMediaType(int position, CMediaType* type) override;
    // Video of fixed-size samples with a picture header and one of the five subtypes;
    // E_INVALIDARG otherwise.
    HRESULT CheckMediaType(const CMediaType* type) override;
    // Keeps a copy and tells the worker the picture format to decode into.
    HRESULT SetMediaType(const CMediaType* type) override;
    // Two buffers of the picture size; E_FAIL when smaller ones are granted.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    // The report's lateness goes to the worker.
    HRESULT Notify(IBaseFilter* self, Quality quality) override;

protected:
    HRESULT SeekWorker(REFERENCE_TIME start) override;

private:
    // Copies the frame's rows into the sample and sets the stream time from its start.
    HRESULT CopyFrame(const QuickTimeVideoFrame& frame, IMediaSample* sample);

    const REFERENCE_TIME frameDuration_;
    CMediaType connected_;
    QuickTimeVideoFrame held_;
    bool holding_ = false;
    REFERENCE_TIME nextExpected_ = 0;
};
