/*
 * Streams generated frames from a worker thread and lets other threads seek in that stream. Two
 * counters advance together by one frame duration: elapsed_ starts at 0 and gives the sample
 * times, sourceTime_ starts at the seek start and gives the frame number and the end. Seek calls
 * change the shared values under pinLock_ and then restart the worker's loop through a flush,
 * without recreating the thread.
 */
#include "Lumaro/graph/filters/FramePushPin.h"

#include "platform/dshow/core/Codes.h"
#include "platform/kernel/Time.h"

FramePushPin::FramePushPin(HRESULT* hr, CSource& filter) : CSourceStream(filter, L"Output"), CSourceSeeking(pinLock_)
{
    if (hr)
        *hr = S_OK;
}

HRESULT FramePushPin::QueryInterface(REFIID riid, void** object)
{
    if (object && riid == IMediaSeeking::Iid) {
        *object = static_cast<IMediaSeeking*>(this);
        AddRef();
        return S_OK;
    }
    return CSourceStream::QueryInterface(riid, object);
}

HRESULT FramePushPin::Notify(IBaseFilter*, Quality)
{
    return E_NOTIMPL;
}

HRESULT FramePushPin::SetRate(double rate)
{
    if (rate <= 0)
        return E_INVALIDARG;
    {
        CriticalSectionLock lock(pinLock_);
        rate_ = rate;
    }
    // Called after the lock is released: CallWorker waits for the worker, which needs pinLock_
    // itself in FillBuffer.
    RestartStream();
    return S_OK;
}

HRESULT FramePushPin::ChangeStart()
{
    {
        CriticalSectionLock lock(pinLock_);
        elapsed_ = 0;
        sourceTime_ = start_;
    }
    RestartStream();
    return S_OK;
}

HRESULT FramePushPin::ChangeStop()
{
    bool passed;
    {
        CriticalSectionLock lock(pinLock_);
        // If the new stop still lies ahead, FillBuffer meets it by itself and the stream isn't
        // disturbed.
        passed = sourceTime_ >= stop_;
    }
    if (passed)
        RestartStream();
    return S_OK;
}

void FramePushPin::RestartStream()
{
    if (!ThreadExists())
        return;
    // Flush first: it frees the thread from a wait downstream.
    DeliverBeginFlush();
    // The reply comes after the worker has left its processing loop, so no old frame can follow
    // the end of the flush.
    CallWorker(CMD_STOP);
    DeliverEndFlush();
    CallWorker(CMD_RUN);
}

HRESULT FramePushPin::OnThreadCreate()
{
    CriticalSectionLock lock(pinLock_);
    elapsed_ = 0;
    sourceTime_ = start_;
    return S_OK;
}

HRESULT FramePushPin::FillBuffer(IMediaSample* sample)
{
    bool discontinuity;
    {
        CriticalSectionLock lock(pinLock_);
        if (sourceTime_ >= stop_ || frameDuration_ <= 0)
            return S_FALSE;
        const auto index = static_cast<DWORD>(sourceTime_ / frameDuration_);
        BYTE* buffer = nullptr;
        HRESULT hr = sample->GetPointer(&buffer);
        if (FAILED(hr))
            return hr;
        auto size = static_cast<DWORD>(sample->GetSize());
        hr = FillFrame(sample, index, buffer, &size);
        if (hr != S_OK)
            return hr;
        sample->SetActualDataLength(static_cast<LONG>(size));
        // With start 10000000, duration 400000 and rate 2, the second frame has index 10400000 /
        // 400000 = 26 and runs from 200000 to 400000.
        auto start = static_cast<REFERENCE_TIME>(static_cast<double>(elapsed_) / rate_);
        auto stop = start + static_cast<REFERENCE_TIME>(static_cast<double>(frameDuration_) / rate_);
        sample->SetTime(&start, &stop);
        elapsed_ += frameDuration_;
        sourceTime_ += frameDuration_;
        discontinuity = discontinuity_;
        discontinuity_ = false;
    }
    sample->SetSyncPoint(TRUE);
    if (discontinuity)
        sample->SetDiscontinuity(TRUE);
    return S_OK;
}

HRESULT FramePushPin::DoBufferProcessingLoop()
{
    OnThreadStartPlay();
    for (;;) {
        DWORD command = 0;
        if (CheckRequest(&command)) {
            if (command == CMD_RUN || command == CMD_PAUSE) {
                Reply(S_OK);
            } else if (command == CMD_STOP) {
                // Left pending for the thread's command loop, which answers it.
                return S_FALSE;
            } else {
                Reply(static_cast<DWORD>(E_UNEXPECTED));
            }
            continue;
        }
        if (!IsReady()) {
            Sleep(100);
            continue;
        }
        ComPtr<IMediaSample> sample;
        // A failure isn't taken as the end: going round again lets CheckRequest see a stop that
        // may be pending.
        if (FAILED(GetDeliveryBuffer(sample.GetAddressOf(), nullptr, nullptr, 0))) {
            Sleep(1);
            continue;
        }
        HRESULT hr = FillBuffer(sample.Get());
        if (hr == S_OK) {
            if (Deliver(sample.Get()) != S_OK)
                return S_OK;
            continue;
        }
        // The sample is let go before the end of stream is passed on; a code other than S_FALSE is
        // also reported to the graph as an error.
        sample = nullptr;
        DeliverEndOfStream();
        if (hr != S_FALSE)
            filter_.NotifyEvent(EC_ERRORABORT, hr, 0);
        return S_OK;
    }
}
