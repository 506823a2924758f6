/*
 * Runs the part of streaming that both pins share: a loop on the pin's own thread gets a buffer,
 * has FillBuffer fill it and delivers it, or turns another result into a wait, a retry or the end
 * of the stream. Changes of start, stop and rate read or store their values under pinLock_ and
 * then, where needed, restart that loop. Thread commands join the two sides: CallWorker blocks its
 * caller until the streaming thread replies.
 */
#include "Lumaro/graph/sources/QuickTimePin.h"

#include "Lumaro/graph/sources/QuickTimeSource.h"
#include "platform/kernel/Time.h"

namespace {

constexpr DWORD kQuickTimeWaitStepMs = 50;
constexpr DWORD kQuickTimeNotLoadedWaitMs = 2000;

} // namespace

QuickTimePin::QuickTimePin(QuickTimeSource& filter, QuickTimeWorker& worker, std::wstring name, REFERENCE_TIME duration)
        : CSourceStream(filter, std::move(name)),
          CSourceSeeking(pinLock_),
          worker_(worker)
{
    // Both values belong to CSourceSeeking, so they can only be assigned here. Without a known
    // duration the stop is INT64_MAX, which leaves the stream open-ended.
    duration_ = duration;
    stop_ = duration;
}

HRESULT QuickTimePin::QueryInterface(REFIID riid, void** object)
{
    if (object && riid == IMediaSeeking::Iid) {
        *object = static_cast<IMediaSeeking*>(this);
        AddRef();
        return S_OK;
    }
    return CSourceStream::QueryInterface(riid, object);
}

HRESULT QuickTimePin::GetDuration(LONGLONG* duration)
{
    if (!duration)
        return E_POINTER;
    CriticalSectionLock lock(pinLock_);
    if (duration_ == kQuickTimeNoDuration)
        return E_FAIL;
    *duration = duration_;
    return S_OK;
}

HRESULT QuickTimePin::SetRate(double rate)
{
    if (rate <= 0)
        return E_INVALIDARG;
    {
        CriticalSectionLock lock(pinLock_);
        rate_ = rate;
    }
    // Called outside pinLock_: Restart waits for the streaming thread, which takes the same lock
    // in OnThreadStartPlay, so holding it here could deadlock.
    Restart();
    return S_OK;
}

HRESULT QuickTimePin::ChangeStart()
{
    REFERENCE_TIME start;
    {
        CriticalSectionLock lock(pinLock_);
        streamTime_ = 0;
        position_ = start_;
        start = start_;
    }
    // The worker seeks before the thread is started again, so that the new run reads from the new
    // start.
    SeekWorker(start);
    Restart();
    return S_OK;
}

HRESULT QuickTimePin::ChangeStop()
{
    bool passed;
    {
        CriticalSectionLock lock(pinLock_);
        // Only a stop already passed needs a restart: with position_ at 50000000, a stop of
        // 30000000 restarts the thread and one of 80000000 does not.
        passed = stop_ < position_;
    }
    if (passed)
        Restart();
    return S_OK;
}

void QuickTimePin::Restart()
{
    if (!ThreadExists())
        return;
    // Flush first: it frees the thread from a wait downstream.
    DeliverBeginFlush();
    CallWorker(CMD_STOP);
    DeliverEndFlush();
    CallWorker(CMD_RUN);
}

HRESULT QuickTimePin::OnThreadCreate()
{
    CriticalSectionLock lock(pinLock_);
    streamTime_ = 0;
    position_ = start_;
    return S_OK;
}

HRESULT QuickTimePin::OnThreadStartPlay()
{
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
    double rate;
    {
        CriticalSectionLock lock(pinLock_);
        start = start_;
        stop = stop_;
        rate = rate_;
        discontinuity_ = true;
    }
    return DeliverNewSegment(start, stop, rate);
}

bool QuickTimePin::TakeDiscontinuity()
{
    const bool discontinuity = discontinuity_;
    discontinuity_ = false;
    return discontinuity;
}

bool QuickTimePin::WaitForData()
{
    for (DWORD waited = 0; waited < kQuickTimeNotLoadedWaitMs; waited += kQuickTimeWaitStepMs) {
        DWORD command = 0;
        if (CheckRequest(&command)) {
            if (command == CMD_STOP)
                return false;
            Reply(command == CMD_RUN || command == CMD_PAUSE ? S_OK : static_cast<DWORD>(E_UNEXPECTED));
        }
        Sleep(kQuickTimeWaitStepMs);
    }
    return true;
}

HRESULT QuickTimePin::DoBufferProcessingLoop()
{
    OnThreadStartPlay();
    for (;;) {
        DWORD command = 0;
        if (CheckRequest(&command)) {
            if (command == CMD_STOP) {
                // Left pending for the thread's command loop, which answers it.
                return S_FALSE;
            }
            Reply(command == CMD_RUN || command == CMD_PAUSE ? S_OK : static_cast<DWORD>(E_UNEXPECTED));
            continue;
        }
        ComPtr<IMediaSample> sample;
        // Without a buffer the loop goes round again, so a pending stop is still seen.
        if (FAILED(GetDeliveryBuffer(sample.GetAddressOf(), nullptr, nullptr, 0))) {
            Sleep(1);
            continue;
        }
        const HRESULT hr = FillBuffer(sample.Get());
        if (hr == S_OK) {
            // Downstream takes no more, so the run ends without an end of stream.
            if (Deliver(sample.Get()) != S_OK)
                return S_OK;
            continue;
        }
        // Gives the buffer back before a wait that can last 2 seconds.
        sample = nullptr;
        if (hr == kQuickTimeSkipped)
            continue;
        if (hr == kQuickTimeNotLoaded) {
            if (!WaitForData())
                return S_FALSE;
            continue;
        }
        DeliverEndOfStream();
        if (hr != S_FALSE)
            filter_.NotifyEvent(EC_ERRORABORT, hr, 0);
        return S_OK;
    }
}
