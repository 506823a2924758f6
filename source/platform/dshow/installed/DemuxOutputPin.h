#pragma once
// One stream of the demultiplexer as a push output pin: its packets as samples, with
// times in 100-ns units from the segment start (the seek position), key frames as sync
// points, a discontinuity after each start. Audio and subtitle packets that end before
// the seek position are left out; earlier video (from the key frame on) is delivered
// as preroll. A packet larger than a sample is split, the first part carrying the
// times. Subtitle packets are reduced to their plain text.
//
// IMediaSeeking on every pin; a seek moves the whole demultiplexer (every pin flushes
// and starts a new segment) when it reaches the first connected pin, the one that
// speaks for all. The rate is the demultiplexer's (FfmpegDemultiplexer::SetRate, which
// also says which streams play at it) and is taken at the next start or seek. The
// times are divided by it (PlaybackRate.h); above 1 video comes as its key frames only,
// the one at or before the start shown at once; at a reverse rate video steps back key
// frame by key frame from the one at or before the start, until the file's first.
#include "platform/dshow/core/Source.h"
#include "platform/dshow/core/SourceSeeking.h"
#include "platform/mediafile/AvHandles.h"

#include <string>

class FfmpegDemultiplexer;

class DemuxOutputPin : public CSourceStream, public CSourceSeeking {
public:
    DemuxOutputPin(FfmpegDemultiplexer& demux, std::wstring name, int stream, const CMediaType& type,
                   REFERENCE_TIME duration);
    ~DemuxOutputPin() override;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return CSourceStream::AddRef(); }
    ULONG Release() override { return CSourceStream::Release(); }

    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadStartPlay() override;

    int Stream() const { return stream_; }
    const CMediaType& StreamType() const { return type_; }
    REFERENCE_TIME Start();
    // The demultiplexer's seek: the new start without a seek of its own.
    void SetStart(REFERENCE_TIME start);
    // The demultiplexer's rate, answered by GetRate.
    void TakeRate(double rate);
    // E_INVALIDARG for 0; otherwise the demultiplexer's answer.
    HRESULT SetRate(double rate) override;
    // Around the demultiplexer's move: flush downstream and stop the thread; then
    // start it again, which begins a new segment.
    void StopForSeek();
    void RestartAfterSeek();

protected:
    HRESULT ChangeStart() override;
    HRESULT ChangeStop() override { return S_OK; }
    // SetRate goes to the demultiplexer instead.
    HRESULT ChangeRate() override { return S_OK; }

private:
    // Takes the next packet to deliver; S_FALSE at the end of the stream.
    HRESULT TakePacket();
    // The next packet at the segment's rate: forwards every packet in file order (only
    // key frames of video above 1), backwards the key frame before the one taken last.
    HRESULT NextPacket(AvPacketPtr* packet);

    FfmpegDemultiplexer& demux_;
    CriticalSection seekingSection_;
    const int stream_;
    const CMediaType type_;
    AvPacketPtr pending_;
    // The part of the pending packet still to deliver.
    const BYTE* payload_ = nullptr;
    size_t payloadLeft_ = 0;
    bool pendingTimed_ = false;
    REFERENCE_TIME pendingStart_ = 0;
    REFERENCE_TIME pendingStop_ = 0;
    bool discontinuity_ = true;
    // The streaming thread's: the rate of the segment it delivers, and in backward play
    // the time before which the next key frame lies.
    double segmentRate_ = 1.0;
    REFERENCE_TIME backwardBefore_ = 0;
};
