#pragma once
// The output pins of the ASF reader filter. The Windows Media reader calls back on its
// own threads: decoded samples arrive in the pin's queue (QueueSample) in buffers the
// reader takes from the pin's pool (Allocate), and the pin's worker thread copies them
// into the downstream allocator's samples and delivers them, with times divided by the
// rate. The pool is small (1 buffer for audio, 4 for video), so a reader that runs
// ahead waits in Allocate until the worker has passed a buffer on.
#include "platform/dshow/core/Source.h"
#include "platform/dshow/core/SourceSeeking.h"
#include "platform/dshow/core/VideoInterfaces.h"
#include "platform/kernel/Handle.h"
#include "platform/media/WmReaderInterfaces.h"

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

class AsfReaderFilter;

// A sample from the reader waiting in a pin's queue.
struct AsfQueuedSample {
    ComPtr<INSSBuffer> buffer;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool syncPoint = false;
    bool discontinuity = false;
};

class AsfReaderPin : public CSourceStream, public CSourceSeeking {
public:
    AsfReaderPin(AsfReaderFilter& filter, std::wstring name, DWORD output, REFERENCE_TIME duration);
    ~AsfReaderPin() override;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return CSourceStream::AddRef(); }
    ULONG Release() override { return CSourceStream::Release(); }
    HRESULT Notify(IBaseFilter* self, Quality quality) override;

    // E_INVALIDARG for a rate that is not above 0; the reader keeps running at 1.0.
    HRESULT SetRate(double rate) override;

    // A reader output format with the type's major type, subtype and format type that the
    // reader accepts; E_FAIL otherwise.
    HRESULT CheckMediaType(const CMediaType* type) override;
    // Reader output format `position`.
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    // Two buffers of the reader's largest sample, and the pool rebuilt.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT OnThreadStartPlay() override;
    HRESULT DoBufferProcessingLoop() override;
    // Unused: the loop above delivers the queue.
    HRESULT FillBuffer(IMediaSample*) override { return S_FALSE; }

    DWORD Output() const { return output_; }
    // A sample from the reader; dropped while the pin flushes.
    void QueueSample(QWORD time, QWORD duration, DWORD flags, INSSBuffer* buffer);
    // A pool buffer of `size` bytes for the reader; waits while none is free. E_FAIL once
    // the pool is aborted, E_INVALIDARG for a size beyond the pool's buffers.
    HRESULT Allocate(DWORD size, INSSBuffer** buffer);
    // Selects the reader output format matching the type (only tries it with testOnly).
    HRESULT SelectFormat(const AM_MEDIA_TYPE& type, bool testOnly);
    // Ends the pool's waits and empties the queue; new samples are dropped.
    void StopAccepting();
    // The stream ends once the queue has run dry.
    void MarkEndOfStream();
    // The audio pin of a file with video: seeks leave the reader to the video pin.
    virtual void MarkSecondary() {}
    // A buffer handed out by Allocate came back.
    void ReturnBuffer(const BYTE* memory);

    // The sample time as delivered: divided by the rate.
    REFERENCE_TIME ScaleTime(REFERENCE_TIME time);
    REFERENCE_TIME SeekStart() const { return seekStart_; }

protected:
    HRESULT ChangeStart() override;
    HRESULT ChangeStop() override;
    HRESULT ChangeRate() override { return S_OK; }

    bool secondary_ = false;

private:
    struct PoolRecord {
        bool inUse = false;
        DWORD size = 0;
        std::unique_ptr<BYTE[]> memory;
    };

    bool IsPrimary();
    // Flushes downstream and restarts the worker, when it runs.
    void RestartWorker();
    void EmptyQueue();
    // Waits up to 100 ms for the next sample; false on a time-out.
    bool TakeSample(AsfQueuedSample* sample);
    HRESULT BuildPool(DWORD size, int count);
    // Under the pool's lock, with a buffer free.
    HRESULT TakePoolBuffer(DWORD size, INSSBuffer** buffer);
    HRESULT DeliverQueued(IMediaSample* target, AsfQueuedSample& sample);

    AsfReaderFilter& owner_;
    const DWORD output_;
    CriticalSection pinLock_;
    // One seek at a time.
    CriticalSection seekLock_;
    // The seek start, read by the reader's threads.
    std::atomic<REFERENCE_TIME> seekStart_{0};
    REFERENCE_TIME lastPosition_ = 0;

    CriticalSection queueLock_;
    std::deque<AsfQueuedSample> queue_;
    UniqueHandle queueEvent_;
    bool flushing_ = false;

    CriticalSection poolLock_;
    std::vector<PoolRecord> pool_;
    UniqueHandle bufferFreeEvent_;
    int freeBuffers_ = 0;
    bool poolAborted_ = false;
};

// The video pin also answers the accelerator faces of DirectX Video Acceleration;
// without an accelerator they refuse (E_UNEXPECTED) and connections take the plain path.
class AsfReaderVideoPin : public AsfReaderPin, public IAMVideoAcceleratorNotify, public IWMPlayerTimestampHook {
public:
    AsfReaderVideoPin(AsfReaderFilter& filter, DWORD output, REFERENCE_TIME duration)
            : AsfReaderPin(filter, L"OutputVideo", output, duration)
    {}

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return AsfReaderPin::AddRef(); }
    ULONG Release() override { return AsfReaderPin::Release(); }

    HRESULT GetUncompSurfacesInfo(const GUID*, AMVAUncompBufferInfo*) override { return E_UNEXPECTED; }
    HRESULT SetUncompSurfacesInfo(DWORD) override { return E_UNEXPECTED; }
    HRESULT GetCreateVideoAcceleratorData(const GUID*, DWORD*, void**) override { return E_UNEXPECTED; }
    // The time less 100 ms and the seek start.
    HRESULT MapTimestamp(REFERENCE_TIME in, REFERENCE_TIME* out) override;
};

class AsfReaderAudioPin : public AsfReaderPin {
public:
    AsfReaderAudioPin(AsfReaderFilter& filter, DWORD output, REFERENCE_TIME duration)
            : AsfReaderPin(filter, L"OutputAudio", output, duration)
    {}
    void MarkSecondary() override { secondary_ = true; }
};
