#pragma once
// The output pin "SourceMPEG" of the MPEG-2 program-stream source: pushes the file's
// bytes downstream from its streaming thread, for files that may still be written
// while they play (a recording in progress). A read that runs past the current end
// waits for the file to grow (ended by the abort-wait flag, a thread command, or a
// time-out); the duration is re-measured from the PES time stamps whenever the size
// changed; a seek by time becomes a byte position by probing time stamps in the file.
// It also records the stream parameters that its filter reports.
//
// Samples carry times (0, 0): the demultiplexer downstream takes its timing from the
// stream. A file that is not growing delivers its last partial buffer at once.
#include "Lumaro/graph/xcard/PesFileScans.h"
#include "platform/dshow/core/Source.h"
#include "platform/dshow/core/SourceSeeking.h"

#include <atomic>
#include <memory>

class GrowingFileStream : public CSourceStream, public CSourceSeeking {
public:
    GrowingFileStream(HRESULT* hr, CSource& filter, bool indexed, const wchar_t* name = L"SourceMPEG");

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return CSourceStream::AddRef(); }
    ULONG Release() override { return CSourceStream::Release(); }

    // Measures the file (time stamps when indexed and growing, else the stream
    // parameters) and leaves the read position at 0.
    void Open(std::unique_ptr<PesByteSource> file, bool audioOnly, bool growing);
    // Ends any wait for data at once, now and later.
    void AbortWait() { abortWait_ = true; }

    StreamParameters Parameters();
    bool NoVideoAtStart();
    bool NoAudioAtStart();
    ULONGLONG ReadPosition();
    // The wait for a growing file: polls of its size at this interval (50 ms), 200 of
    // them (400 while the file is empty).
    void SetPollInterval(std::chrono::milliseconds interval) { pollInterval_ = interval; }

    // Any non-null type.
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    // Delivery runs in DoBufferProcessingLoop.
    HRESULT FillBuffer(IMediaSample*) override { return E_NOTIMPL; }
    HRESULT OnThreadStartPlay() override;
    HRESULT DoBufferProcessingLoop() override;

    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetStopPosition(LONGLONG* stop) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;

protected:
    HRESULT ChangeStart() override;
    HRESULT ChangeStop() override { return S_OK; }
    HRESULT ChangeRate() override { return S_OK; }

private:
    // S_OK with the sample filled, S_FALSE at the end of the data; *commanded when a
    // thread command ended a wait (nothing was read).
    HRESULT Fill(IMediaSample* sample, bool* commanded);
    // Under the seeking lock.
    void UpdateDuration();
    void Reposition(REFERENCE_TIME start);
    // The graph's current and stop positions; false without a graph that tells them.
    bool GraphPositions(REFERENCE_TIME* current, REFERENCE_TIME* stop);
    LONGLONG ProbeForTime(REFERENCE_TIME target, REFERENCE_TIME graphCurrent, REFERENCE_TIME graphStop);

    CriticalSection seekingSection_;
    CriticalSection pinLock_;
    std::unique_ptr<PesByteSource> file_;
    const bool indexed_;
    bool audioOnly_ = false;
    bool growing_ = false;
    bool discontinuity_ = true;
    ULONGLONG position_ = 0;
    std::atomic<bool> abortWait_ = false;
    std::atomic<std::chrono::milliseconds> pollInterval_{std::chrono::milliseconds(50)};
    REFERENCE_TIME firstPts_ = 0;
    StreamParameters parameters_;
    bool noVideoAtStart_ = false;
    bool noAudioAtStart_ = false;
    LONGLONG lastSize_ = -1;
};
