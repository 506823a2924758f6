#pragma once
// One elementary stream of a splitter: the media types it offers, a queue of packets
// that the reader thread fills, and a delivery thread that copies each packet into a
// sample and pushes it downstream. A failed delivery stops this pin only (its stop code
// refuses further packets) until the next flush. IMediaSeeking on the pin is the
// filter's, except that SetPositions names the pin as the caller.
#include "Lumaro/graph/sources/MediaPacket.h"
#include "platform/dshow/core/AMThread.h"
#include "platform/dshow/core/GraphInterfaces.h"
#include "platform/dshow/core/OutputPin.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class SplitterBase;

class SplitterOutputPin : public CBaseOutputPin, private CAMThread {
public:
    // bufferCount below 1 asks for one buffer.
    SplitterOutputPin(SplitterBase& filter, CriticalSection& lock, std::wstring name, std::vector<CMediaType> types,
                      int bufferCount);
    ~SplitterOutputPin() override;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    HRESULT Active() override;
    HRESULT Inactive() override;
    // S_OK for one of the pin's types, E_INVALIDARG otherwise.
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // Empties the queue, refuses packets until DeliverEndFlush and flushes downstream.
    HRESULT DeliverBeginFlush();
    // S_FALSE when the delivery thread does not run.
    HRESULT DeliverEndFlush();
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // Copies the packet into a sample (growing the allocator's buffers to 1.5 times a
    // packet that does not fit) and delivers it; a packet of size 0 is dropped.
    virtual HRESULT DeliverPacket(std::unique_ptr<MediaPacket> packet);
    // Text and script streams: sparse streams count as well fed for the throttle.
    virtual bool IsSparse() const;

    bool DeliveryRunning() const { return ThreadExists(); }
    HRESULT StopCode() const { return stopCode_; }
    // Appends the packet (null: the end of the stream) and counts its bytes.
    void Append(std::unique_ptr<MediaPacket> packet);
    void QueueState(std::size_t* packets, std::uint64_t* bytes);
    // Applied by the delivery thread itself at its next turn.
    void SetDeliveryPriority(int priority) { wantedPriority_ = priority; }

private:
    class Seeking;
    DWORD ThreadProc() override;
    HRESULT DeliverOne(std::unique_ptr<MediaPacket> packet);
    HRESULT GrowAllocator(std::size_t packetSize);
    // Waits for the wake event; false when a request came first.
    bool WaitForWake();
    void ClearQueue();

    SplitterBase& splitter_;
    std::vector<CMediaType> types_;
    const int bufferCount_;
    std::unique_ptr<Seeking> seeking_;

    std::mutex queueLock_;
    std::deque<std::unique_ptr<MediaPacket>> queue_;
    std::uint64_t queuedBytes_ = 0;

    std::atomic<HRESULT> stopCode_{S_OK};
    std::atomic<bool> flushing_{false};
    std::atomic<bool> flushedDuringDelivery_{false};
    UniqueHandle wake_;
    std::atomic<int> wantedPriority_;
    int appliedPriority_;
};
