#pragma once
// The output pin "Output" of the push sources that deliver one sample per frame
// period. The derived pin sets the frame duration (non-zero, before the stream runs)
// and the seeking stop and duration, says whether a frame can be produced now
// (IsReady) and fills the sample of a frame (FillFrame).
//
// Frames are numbered from the seek start: frame index = (start + elapsed) / frame
// duration. Sample times run from 0 at the seek position, divided by the rate; every
// sample is a sync point. The stream ends (EndOfStream) once start + elapsed reaches
// the stop. A change of start or rate, or a stop that the stream has already passed,
// flushes downstream and restarts the streaming thread.
#include "platform/dshow/core/Source.h"
#include "platform/dshow/core/SourceSeeking.h"

class FramePushPin : public CSourceStream, public CSourceSeeking {
public:
    FramePushPin(HRESULT* hr, CSource& filter);

    // IMediaSeeking gives the seeking face.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return CSourceStream::AddRef(); }
    ULONG Release() override { return CSourceStream::Release(); }
    HRESULT Notify(IBaseFilter* self, Quality quality) override;

    // E_INVALIDARG for a rate that is not above 0.
    HRESULT SetRate(double rate) override;

    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadCreate() override;
    HRESULT DoBufferProcessingLoop() override;

    // Writes frame `index` into buffer (size bytes) and sets size to the bytes used.
    // Anything but S_OK is returned from FillBuffer as it is (S_FALSE ends the stream).
    virtual HRESULT FillFrame(IMediaSample* sample, DWORD index, BYTE* buffer, DWORD* size) = 0;
    virtual bool IsReady() = 0;

protected:
    HRESULT ChangeStart() override;
    HRESULT ChangeStop() override;
    HRESULT ChangeRate() override { return S_OK; }

    // Guards the fields below and the seeking values; the streaming thread never waits
    // for the filter's state lock.
    CriticalSection pinLock_;
    REFERENCE_TIME frameDuration_ = 0;
    REFERENCE_TIME elapsed_ = 0;
    REFERENCE_TIME sourceTime_ = 0;
    bool discontinuity_ = false;

private:
    void RestartStream();
};
