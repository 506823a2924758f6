#pragma once
// What the QuickTime source's two pins share: the seeking face, the times of the
// stream, and the buffer loop that asks the filled sample's result what to do. A fill
// answers S_OK (deliver), S_FALSE (end of stream), kQuickTimeNotLoaded (the network has
// not brought the data yet: wait 2 seconds, still answering the thread's commands, and
// try again), kQuickTimeSkipped (nothing to deliver, go on) or a failure (end of stream
// and EC_ERRORABORT with the code).
//
// A new start sends the worker the pin's seek and restarts the streaming thread; so do
// a new rate and a stop before the current position.
#include "platform/dshow/core/Source.h"
#include "platform/dshow/core/SourceSeeking.h"

#include <cstdint>

class QuickTimeSource;
class QuickTimeWorker;

// The duration of a movie that does not know its own.
inline constexpr REFERENCE_TIME kQuickTimeNoDuration = INT64_MAX;

class QuickTimePin : public CSourceStream, public CSourceSeeking {
public:
    QuickTimePin(QuickTimeSource& filter, QuickTimeWorker& worker, std::wstring name, REFERENCE_TIME duration);

    // IMediaSeeking gives the seeking face.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return CSourceStream::AddRef(); }
    ULONG Release() override { return CSourceStream::Release(); }

    // E_FAIL while the movie has no duration.
    HRESULT GetDuration(LONGLONG* duration) override;
    // E_INVALIDARG for a rate that is not above 0.
    HRESULT SetRate(double rate) override;

    HRESULT OnThreadCreate() override;
    HRESULT OnThreadStartPlay() override;
    HRESULT DoBufferProcessingLoop() override;

protected:
    HRESULT ChangeStart() override;
    HRESULT ChangeStop() override;
    HRESULT ChangeRate() override { return S_OK; }
    // Sends the worker this pin's seek to the start (100-ns units).
    virtual HRESULT SeekWorker(REFERENCE_TIME start) = 0;
    // Takes and clears the discontinuity mark. Under pinLock_.
    bool TakeDiscontinuity();

    QuickTimeWorker& worker_;
    // Guards the seeking values and the times below.
    CriticalSection pinLock_;
    REFERENCE_TIME streamTime_ = 0;
    REFERENCE_TIME position_ = 0;

private:
    void Restart();
    // Waits up to 2 seconds in 50-ms steps; false when a stop came.
    bool WaitForData();

    bool discontinuity_ = false;
};
