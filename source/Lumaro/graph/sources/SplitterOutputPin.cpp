/*
 * Queues one stream's packets and pushes them downstream on the pin's own thread, so that a slow
 * peer does not directly block the reader. The splitter's reader thread fills the queue through
 * Append; ThreadProc takes packets out, DeliverPacket copies each into a media sample, and a null
 * entry becomes the end of the stream. stopCode_ links both sides: S_OK lets packets flow, S_FALSE
 * means a flush, and a failure code tells the reader that this pin has given up. A flush closes
 * the wake_ event and must be ended by DeliverEndFlush, which reopens it.
 */
#include "Lumaro/graph/sources/SplitterOutputPin.h"

#include "Lumaro/graph/sources/SplitterBase.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/PlaybackRate.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Wait.h"

#include <algorithm>
#include <cstring>

// The pin's IMediaSeeking: the filter's, with the pin as the caller of SetPositions.
class SplitterOutputPin::Seeking : public IMediaSeeking {
public:
    Seeking(SplitterOutputPin& pin, SplitterBase& filter) : pin_(pin), filter_(filter) {}

    // Identity and reference count are the pin's: the pin owns this object, so the object lives
    // exactly as long as the pin and keeps no count of its own.
    HRESULT QueryInterface(REFIID riid, void** object) override { return pin_.QueryInterface(riid, object); }
    ULONG AddRef() override { return pin_.AddRef(); }
    ULONG Release() override { return pin_.Release(); }

    HRESULT GetCapabilities(DWORD* value) override { return filter_.GetCapabilities(value); }
    HRESULT CheckCapabilities(DWORD* value) override { return filter_.CheckCapabilities(value); }
    HRESULT IsFormatSupported(const GUID* format) override { return filter_.IsFormatSupported(format); }
    HRESULT QueryPreferredFormat(GUID* format) override { return filter_.QueryPreferredFormat(format); }
    HRESULT GetTimeFormat(GUID* format) override { return filter_.GetTimeFormat(format); }
    HRESULT IsUsingTimeFormat(const GUID* format) override { return filter_.IsUsingTimeFormat(format); }
    HRESULT SetTimeFormat(const GUID* format) override { return filter_.SetTimeFormat(format); }
    HRESULT GetDuration(LONGLONG* value) override { return filter_.GetDuration(value); }
    HRESULT GetStopPosition(LONGLONG* value) override { return filter_.GetStopPosition(value); }
    HRESULT GetCurrentPosition(LONGLONG* value) override { return filter_.GetCurrentPosition(value); }
    HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                              const GUID* sourceFormat) override
    {
        return filter_.ConvertTimeFormat(target, targetFormat, source, sourceFormat);
    }
    HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override
    {
        // Passing the pin as the caller lets ApplyPositions tell one pin's repeat from another
        // pin's equal request.
        return filter_.ApplyPositions(&pin_, current, currentFlags, stop, stopFlags);
    }
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override { return filter_.GetPositions(current, stop); }
    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override
    {
        return filter_.GetAvailable(earliest, latest);
    }
    HRESULT SetRate(double rate) override { return filter_.SetRate(rate); }
    HRESULT GetRate(double* rate) override { return filter_.GetRate(rate); }
    HRESULT GetPreroll(LONGLONG* preroll) override { return filter_.GetPreroll(preroll); }

private:
    SplitterOutputPin& pin_;
    SplitterBase& filter_;
};

SplitterOutputPin::SplitterOutputPin(SplitterBase& filter, CriticalSection& lock, std::wstring name,
                                     std::vector<CMediaType> types, int bufferCount)
        : CBaseOutputPin(filter, lock, std::move(name)),
          splitter_(filter),
          types_(std::move(types)),
          bufferCount_(std::max(bufferCount, 1)),
          seeking_(std::make_unique<Seeking>(*this, filter)),
          wake_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          wantedPriority_(THREAD_PRIORITY_NORMAL),
          appliedPriority_(THREAD_PRIORITY_NORMAL)
{}

SplitterOutputPin::~SplitterOutputPin()
{
    // The thread uses the queue and the event, so it has to be gone before the members are
    // destroyed.
    if (ThreadExists()) {
        CallWorker(0);
        Close();
    }
}

HRESULT SplitterOutputPin::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IMediaSeeking::Iid) {
        *object = static_cast<IMediaSeeking*>(seeking_.get());
        // The caller receives a counted reference, and its Release through IMediaSeeking comes
        // back to the pin.
        AddRef();
        return S_OK;
    }
    return CBaseOutputPin::QueryInterface(riid, object);
}

HRESULT SplitterOutputPin::CheckMediaType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    // Only a type equal to one of those offered is accepted.
    return std::find(types_.begin(), types_.end(), *type) != types_.end() ? S_OK : E_INVALIDARG;
}

HRESULT SplitterOutputPin::GetMediaType(int position, CMediaType* type)
{
    CriticalSectionLock lock(lock_);
    if (position < 0)
        return E_INVALIDARG;
    if (static_cast<std::size_t>(position) >= types_.size())
        return VFW_S_NO_MORE_ITEMS;
    *type = types_[static_cast<std::size_t>(position)];
    return S_OK;
}

HRESULT SplitterOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    request->cBuffers = bufferCount_;
    // The format's sample size is only a first guess, at least 1 byte; DeliverPacket enlarges the
    // buffers when a packet does not fit.
    request->cbBuffer = static_cast<LONG>(std::max<ULONG>(mt_.lSampleSize, 1));
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT SplitterOutputPin::Active()
{
    CriticalSectionLock lock(lock_);
    // A pin without a peer gets no thread.
    if (IsConnected() && !ThreadExists())
        Create();
    return CBaseOutputPin::Active();
}

HRESULT SplitterOutputPin::Inactive()
{
    CriticalSectionLock lock(lock_);
    // Decommitting first ends a wait for a buffer, so the thread can answer at once.
    const HRESULT hr = CBaseOutputPin::Inactive();
    if (ThreadExists()) {
        CallWorker(0);
        Close();
    }
    // Cleared after the thread has ended, so that leftover packets are not played at the next
    // start.
    ClearQueue();
    return hr;
}

void SplitterOutputPin::ClearQueue()
{
    std::lock_guard lock(queueLock_);
    queue_.clear();
    queuedBytes_ = 0;
}

HRESULT SplitterOutputPin::DeliverBeginFlush()
{
    // The event is closed first, so the delivery thread stops in WaitForWake after the call it is
    // in. The stop code then frees a reader waiting in QueuePacket, and only after the queue is
    // emptied is the peer told, which ends a blocked delivery.
    ResetEvent(wake_.Get());
    flushedDuringDelivery_ = false;
    flushing_ = true;
    stopCode_ = S_FALSE;
    ClearQueue();
    if (!IsConnected())
        return S_OK;
    const HRESULT hr = GetConnected()->BeginFlush();
    // When the peer does not take the flush, the thread is not left waiting for its end.
    if (hr != S_OK)
        SetEvent(wake_.Get());
    return hr;
}

HRESULT SplitterOutputPin::DeliverEndFlush()
{
    if (!ThreadExists())
        return S_FALSE;
    const HRESULT hr = IsConnected() ? GetConnected()->EndFlush() : S_OK;
    // Packets are accepted again only after the peer has left its flush. flushedDuringDelivery_ is
    // set before the event, so the woken thread sees that a failure it holds may come from the
    // flush.
    stopCode_ = S_OK;
    flushing_ = false;
    flushedDuringDelivery_ = true;
    SetEvent(wake_.Get());
    return hr;
}

HRESULT SplitterOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    // A peer in a flush must not get a new segment; the reader thread waits at its gate so that
    // this is not the usual case after a seek.
    if (flushing_ || !ThreadExists())
        return S_FALSE;
    return CBaseOutputPin::DeliverNewSegment(start, stop, rate);
}

bool SplitterOutputPin::IsSparse() const
{
    // Such streams may go long without a packet, so ShouldKeepReading does not wait for their
    // queues to fill.
    return mt_.majortype == MEDIATYPE_Text || mt_.majortype == MEDIATYPE_ScriptCommand;
}

void SplitterOutputPin::Append(std::unique_ptr<MediaPacket> packet)
{
    std::lock_guard lock(queueLock_);
    // A null entry marks the end of the stream and adds no bytes, but it does count as a packet in
    // QueueState.
    if (packet)
        queuedBytes_ += packet->GetSize();
    queue_.push_back(std::move(packet));
}

void SplitterOutputPin::QueueState(std::size_t* packets, std::uint64_t* bytes)
{
    std::lock_guard lock(queueLock_);
    *packets = queue_.size();
    *bytes = queuedBytes_;
}

// False means that a request is pending; it is not answered here but left for ThreadProc.
bool SplitterOutputPin::WaitForWake()
{
    // Bounded slices, so that a stop request is seen while a flush holds the event.
    while (WaitForSingleObject(wake_.Get(), 50) != WAIT_OBJECT_0) {
        DWORD request = 0;
        if (CheckRequest(&request))
            return false;
    }
    return true;
}

DWORD SplitterOutputPin::ThreadProc()
{
    // Clears what an earlier run or flush left behind and opens the event, which would otherwise
    // block the wait after the first delivery.
    stopCode_ = S_OK;
    flushing_ = false;
    flushedDuringDelivery_ = false;
    SetEvent(wake_.Get());
    for (;;) {
        Sleep(1);
        DWORD request = 0;
        if (CheckRequest(&request)) {
            Reply(0);
            return 0;
        }
        // The priority is only requested from outside; this thread applies it to itself between
        // drains of the queue.
        const int wanted = wantedPriority_;
        if (wanted != appliedPriority_) {
            SetThreadPriority(GetCurrentThread(), wanted);
            appliedPriority_ = wanted;
        }
        for (;;) {
            std::unique_ptr<MediaPacket> packet;
            bool taken = false;
            std::size_t count = 0;
            {
                // The lock covers only the removal, so the reader can append and query while a
                // delivery blocks.
                std::lock_guard lock(queueLock_);
                count = queue_.size();
                if (count > 0) {
                    packet = std::move(queue_.front());
                    queue_.pop_front();
                    if (packet)
                        queuedBytes_ -= packet->GetSize();
                    taken = true;
                }
            }
            // An entry taken while the stop code is not S_OK is discarded, which keeps packets
            // from reaching the peer during a flush or after a failure.
            if (taken && stopCode_ == S_OK) {
                flushedDuringDelivery_ = false;
                const HRESULT hr = packet ? DeliverOne(std::move(packet)) : DeliverEndOfStream();
                // If a flush began during the delivery, this waits for its end, so the test below
                // knows whether the failure was caused by it.
                if (!WaitForWake())
                    break;
                if (FAILED(hr) && !flushedDuringDelivery_) {
                    // QueuePacket returns this code to RoutePacket, which then drops the pin from
                    // the active ones. The next flush resets it.
                    stopCode_ = hr;
                    break;
                }
            }
            // count was taken before the removal, so 1 means that the queue was emptied. Three
            // queued packets give counts of 3, 2 and 1, and then the outer loop looks for requests
            // again.
            if (count <= 1)
                break;
        }
    }
}

HRESULT SplitterOutputPin::DeliverOne(std::unique_ptr<MediaPacket> packet)
{
    return DeliverPacket(std::move(packet));
}

HRESULT SplitterOutputPin::GrowAllocator(std::size_t packetSize)
{
    ALLOCATOR_PROPERTIES properties{};
    HRESULT hr = allocator_->GetProperties(&properties);
    if (FAILED(hr))
        return hr;
    // Half as much again leaves room for later packets: 100,000 bytes ask for buffers of 150,000.
    // DeliverPacket's size limit keeps the result within a LONG.
    properties.cbBuffer = static_cast<LONG>(packetSize * 3 / 2);
    // An allocator refuses new properties while samples are out. With a single buffer the only
    // sample was ours, and DeliverPacket has already released it.
    if (properties.cBuffers > 1 && IsConnected()) {
        // The peer gives back the samples it holds.
        GetConnected()->BeginFlush();
        GetConnected()->EndFlush();
    }
    // Sizes can change only while the allocator is decommitted; the Commit at the end makes
    // buffers available again.
    hr = allocator_->Decommit();
    if (FAILED(hr))
        return hr;
    ALLOCATOR_PROPERTIES actual{};
    hr = allocator_->SetProperties(&properties, &actual);
    if (FAILED(hr))
        return hr;
    return allocator_->Commit();
}

HRESULT SplitterOutputPin::DeliverPacket(std::unique_ptr<MediaPacket> packet)
{
    const std::size_t size = packet->GetSize();
    // An empty packet counts as delivered and takes no sample.
    if (size == 0)
        return S_OK;
    // The limit is 715827882 * 2 = 1431655764. GrowAllocator's size for it is 2147483646, just
    // inside INT32_MAX.
    if (size > static_cast<std::size_t>(INT32_MAX / 3 * 2))
        return E_OUTOFMEMORY;
    double rate = 1.0;
    if (SUCCEEDED(splitter_.GetRate(&rate)) && rate > 0 && packet->HasTime()) {
        // Start and stop are already relative to the segment, so only the rate is applied: at rate
        // 2, a start of 4 s becomes 2 s.
        packet->start = TimeAtRate(packet->start, rate);
        if (packet->stop != MediaPacket::kNoTime)
            packet->stop = TimeAtRate(packet->stop, rate);
    }
    ComPtr<IMediaSample> sample;
    HRESULT hr = GetDeliveryBuffer(sample.GetAddressOf(), nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    if (static_cast<std::size_t>(sample->GetSize()) < size) {
        // The small sample goes back first, since holding it would make the allocator refuse the
        // new size.
        sample = nullptr;
        hr = GrowAllocator(size);
        if (FAILED(hr))
            return hr;
        hr = GetDeliveryBuffer(sample.GetAddressOf(), nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        // The allocator may have granted less than was asked, and the copy below relies on the
        // room being there.
        if (static_cast<std::size_t>(sample->GetSize()) < size)
            return E_FAIL;
    }
    BYTE* target = nullptr;
    hr = sample->GetPointer(&target);
    if (FAILED(hr))
        return hr;
    std::memcpy(target, packet->data.data(), size);
    sample->SetActualDataLength(static_cast<LONG>(size));
    if (packet->HasTime()) {
        REFERENCE_TIME start = packet->start;
        // A packet without a stop time gets a sample whose stop equals its start.
        REFERENCE_TIME stop = packet->stop == MediaPacket::kNoTime ? start : packet->stop;
        sample->SetTime(&start, &stop);
    } else {
        // Samples are reused, so times left from an earlier packet are cleared explicitly.
        sample->SetTime(nullptr, nullptr);
    }
    sample->SetMediaTime(nullptr, nullptr);
    sample->SetDiscontinuity(packet->discontinuity);
    sample->SetSyncPoint(packet->syncPoint);
    // A negative start lies before the segment start: such data is needed for decoding but is not
    // to be shown.
    sample->SetPreroll(packet->HasTime() && packet->start < 0);
    return Deliver(sample.Get());
}
