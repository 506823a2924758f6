/*
 * Holds each sample on the thread that delivers it until its time has come, then renders it. The
 * input pin passes samples and stream control to the renderer, and ReceiveHeld waits there on
 * events that state changes, flushes, steps and the clock set from other threads. State and step
 * counts change under filterLock_, but no wait is made while holding it, or the call meant to end
 * the wait would block. ResetStream brings the flags back to the start of a stream after a stop, a
 * flush or a pause from Stopped.
 */
#include "platform/dshow/core/BaseRenderer.h"

#include "platform/dshow/core/Codes.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"

CRendererInputPin::CRendererInputPin(CBaseRenderer& renderer, CriticalSection& lock)
        : CBaseInputPin(renderer, lock, L"In"),
          renderer_(renderer)
{}

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* type)
{
    return renderer_.CheckMediaType(type);
}

HRESULT CRendererInputPin::GetMediaType(int position, CMediaType* type)
{
    return renderer_.GetMediaType(position, type);
}

HRESULT CRendererInputPin::SetMediaType(const CMediaType* type)
{
    HRESULT hr = CBaseInputPin::SetMediaType(type);
    // The renderer hears of the type after the pin has taken it, and its refusal fails the
    // connection attempt.
    return FAILED(hr) ? hr : renderer_.SetMediaType(type);
}

HRESULT CRendererInputPin::Receive(IMediaSample* sample)
{
    HRESULT hr = CBaseInputPin::Receive(sample);
    // S_FALSE also ends here and goes back upstream without the sample being rendered.
    if (hr != S_OK)
        return hr;
    return renderer_.Receive(sample);
}

HRESULT CRendererInputPin::EndOfStream()
{
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return renderer_.EndOfStream();
}

HRESULT CRendererInputPin::BeginFlush()
{
    // The pin's base enters the flush before the held sample is let go. EndFlush runs the other
    // way round, so that the renderer is reset before the pin's base ends the flush.
    CBaseInputPin::BeginFlush();
    return renderer_.BeginFlush();
}

HRESULT CRendererInputPin::EndFlush()
{
    renderer_.EndFlush();
    return CBaseInputPin::EndFlush();
}

// The base gets a reference to filterLock_ before that member is constructed, so its constructor
// must not take the lock. The events are manual-reset and stay set until reset here, except due_,
// which releases one wait per signal.
CBaseRenderer::CBaseRenderer(const CLSID& classId)
        : WithInterfaces(classId, filterLock_),
          abort_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          running_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          leftRunning_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          ready_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          due_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          step_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    input_ = std::make_unique<CRendererInputPin>(*this, filterLock_);
    // Needs input_ to exist. Being declared after it, position_ is also destroyed before it.
    position_ = std::make_unique<CPosPassThru>(*Identity(), *input_);
}

CBaseRenderer::~CBaseRenderer() = default;

HRESULT CBaseRenderer::QueryInterface(REFIID riid, void** object)
{
    if (object && riid == IMediaSeeking::Iid) {
        *object = static_cast<IMediaSeeking*>(position_.get());
        // The reference is counted on the filter, which owns position_ and so keeps it alive.
        AddRef();
        return S_OK;
    }
    if (object && riid == IMediaPosition::Iid) {
        *object = static_cast<IMediaPosition*>(position_.get());
        AddRef();
        return S_OK;
    }
    return WithInterfaces::QueryInterface(riid, object);
}

ULONG CBaseRenderer::GetMiscFlags()
{
    return AM_FILTER_MISC_FLAGS_IS_RENDERER;
}

CBasePin* CBaseRenderer::GetPin(int index)
{
    return index == 0 ? input_.get() : nullptr;
}

HRESULT CBaseRenderer::SetMediaType(const CMediaType*)
{
    return S_OK;
}

HRESULT CBaseRenderer::GetMediaType(int, CMediaType*)
{
    return VFW_S_NO_MORE_ITEMS;
}

bool CBaseRenderer::OnReceiveFirstSample(IMediaSample*)
{
    return false;
}

bool CBaseRenderer::RenderStill(IMediaSample* sample)
{
    {
        // The lock covers only the state check; rendering runs outside it. On false the sample
        // counts as not shown and is rendered at its time.
        CriticalSectionLock lock(filterLock_);
        if (state_ != State_Paused)
            return false;
    }
    if (FAILED(DoRenderSample(sample)))
        return false;
    ++samplesRendered_;
    return true;
}

void CBaseRenderer::ResetStream()
{
    // Callers hold the filter lock, which EndStep needs.
    EndStep();
    endOfStream_ = false;
    completeSent_ = false;
    stillWanted_ = true;
    ResetEvent(ready_.Get());
}

HRESULT CBaseRenderer::Stop()
{
    // Waits end before the filter lock is taken: Receive never holds it while waiting.
    SetEvent(abort_.Get());
    ResetEvent(running_.Get());
    SetEvent(leftRunning_.Get());
    CriticalSectionLock lock(filterLock_);
    HRESULT hr = CBaseFilter::Stop();
    // abort_ stays set while stopped, so a late Receive returns at once; Pause from Stopped resets
    // it.
    ResetStream();
    return hr;
}

HRESULT CBaseRenderer::Pause()
{
    CriticalSectionLock lock(filterLock_);
    if (state_ == State_Stopped) {
        ResetStream();
        // Has to come before the base's Pause makes the pin active, or the first sample would be
        // dropped as aborted.
        ResetEvent(abort_.Get());
        // An unconnected renderer has nothing to wait for.
        if (!input_->IsConnected())
            SetEvent(ready_.Get());
    } else if (state_ == State_Running && !holding_) {
        // Paused between samples: the next one is the still of the pause.
        stillWanted_ = true;
    }
    ResetEvent(running_.Get());
    // Wakes a thread that waits for its sample's time, which then goes back to holding the sample.
    SetEvent(leftRunning_.Get());
    return CBaseFilter::Pause();
}

HRESULT CBaseRenderer::Run(REFERENCE_TIME start)
{
    CriticalSectionLock lock(filterLock_);
    if (state_ == State_Stopped) {
        // Pause takes filterLock_ again on the same thread, so the lock has to be recursive.
        HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    HRESULT hr = CBaseFilter::Run(start);
    if (FAILED(hr))
        return hr;
    EndStep();
    stillWanted_ = false;
    // Reset before running_ is set: a released thread waits on leftRunning_ next and would take a
    // stale signal for another pause.
    ResetEvent(leftRunning_.Get());
    SetEvent(running_.Get());
    SendCompleteIfDue();
    return S_OK;
}

HRESULT CBaseRenderer::GetState(DWORD milliseconds, FILTER_STATE* state)
{
    if (!state)
        return E_POINTER;
    *state = state_;
    if (state_ != State_Paused)
        return S_OK;
    // Waits without the filter lock, so Stop can get in meanwhile. The state is filled in even
    // when the answer is intermediate.
    if (WaitForSingleObject(ready_.Get(), milliseconds) != WAIT_OBJECT_0)
        return VFW_S_STATE_INTERMEDIATE;
    return S_OK;
}

CBaseRenderer::Wait CBaseRenderer::WaitFor(HANDLE second, Wait whatSecond, HANDLE third, Wait whatThird)
{
    HANDLE waits[] = {abort_.Get(), second, third};
    DWORD count = third ? 3 : 2;
    // When several events are set the lowest index wins, so abort beats running and running beats
    // a step. A failed wait counts as an abort too, which drops the sample.
    DWORD result = WaitForMultipleObjects(count, waits, FALSE, INFINITE);
    if (result == WAIT_OBJECT_0 + 1)
        return whatSecond;
    if (result == WAIT_OBJECT_0 + 2)
        return whatThird;
    return Wait::Abort;
}

void CBaseRenderer::ReportLateness(REFERENCE_TIME late, REFERENCE_TIME sampleStart)
{
    Quality quality{Famine, 1000, late, sampleStart};
    // The input pin hands the report to the sink set on it; E_NOTIMPL without one.
    if (input_->Notify(this, quality) != E_NOTIMPL)
        return;
    IPin* upstream = input_->GetConnected();
    if (!upstream)
        return;
    ComPtr<IQualityControl> control;
    if (FAILED(upstream->QueryInterface(IQualityControl::Iid, reinterpret_cast<void**>(control.GetAddressOf()))))
        return;
    control->Notify(this, quality);
}

HRESULT CBaseRenderer::Receive(IMediaSample* sample)
{
    if (endOfStream_)
        return VFW_E_SAMPLE_REJECTED_EOS;
    // Spans the wait and the rendering, and is cleared here whichever way ReceiveHeld returns.
    // Pause reads it to decide whether a new still is wanted.
    holding_ = true;
    const HRESULT hr = ReceiveHeld(sample);
    holding_ = false;
    return hr;
}

HRESULT CBaseRenderer::ReceiveHeld(IMediaSample* sample)
{
    // The exchange lets one sample claim the still; if showing it fails, the next sample does not
    // try again. ready_ follows, so GetState reports the pause complete only after the attempt.
    const bool shown = stillWanted_.exchange(false) && OnReceiveFirstSample(sample);
    SetEvent(ready_.Get());
    REFERENCE_TIME sampleStart = 0;
    REFERENCE_TIME sampleStop = 0;
    bool timed = SUCCEEDED(sample->GetTime(&sampleStart, &sampleStop));
    bool stepped = false;
    bool lastStep = false;
    for (;;) {
        const Wait released = WaitFor(running_.Get(), Wait::Run, step_.Get(), Wait::Step);
        if (released == Wait::Abort)
            return S_OK;
        if (released == Wait::Step) {
            // The still on the screen is this sample: the step shows the next one.
            if (shown)
                return S_OK;
            // A stepped frame is shown now, whatever its time; a step cancelled meanwhile
            // leaves the sample held.
            stepped = TakeStepFrame(&lastStep);
            if (stepped)
                break;
            // TakeStepFrame has reset step_, so the next wait blocks instead of spinning.
            continue;
        }
        ComPtr<IReferenceClock> clock;
        REFERENCE_TIME start = 0;
        {
            // Copied under the lock; the local reference keeps the clock alive if another one is
            // set during the wait.
            CriticalSectionLock lock(filterLock_);
            clock = clock_;
            start = start_;
        }
        // A sample at 5,000,000 with a lead of 1,000,000 is due at 4,000,000, 0.4 s after the
        // start. A negative result means its moment lies before the start, so it is rendered at
        // once.
        const REFERENCE_TIME dueStart = sampleStart - RenderLead();
        if (!timed || !clock || dueStart < 0)
            break;
        DWORD_PTR cookie = 0;
        if (FAILED(clock->AdviseTime(start, dueStart, due_.Get(), &cookie)))
            break;
        Wait woken = WaitFor(due_.Get(), Wait::Due, leftRunning_.Get());
        // Without this, a wait ended by an abort or a pause would leave the clock to signal due_
        // later, for a sample no longer waiting on it.
        clock->Unadvise(cookie);
        if (woken == Wait::Abort)
            return S_OK;
        if (woken == Wait::StateChanged)
            continue; // Paused again: hold the sample until the next Run.
        REFERENCE_TIME now = 0;
        clock->GetTime(&now);
        // Measured from the sample's own time, not from dueStart. With start 100,000,000, sample
        // start 5,000,000 and now 105,300,000, the lateness is 300,000, or 30 ms.
        if (now > start + sampleStart)
            ReportLateness(now - (start + sampleStart), sampleStart);
        break;
    }
    // A still is on the screen already: at its time it is only let go.
    if (shown)
        return S_OK;
    HRESULT hr = DoRenderSample(sample);
    if (SUCCEEDED(hr))
        ++samplesRendered_;
    // Posted even when rendering failed, so that whoever asked for the step is not left waiting.
    if (stepped && lastStep)
        NotifyEvent(EC_STEP_COMPLETE, 0, 0);
    return hr;
}

HRESULT CBaseRenderer::EndOfStream()
{
    endOfStream_ = true;
    // A stream that ends before its first sample also completes a pause.
    SetEvent(ready_.Get());
    CriticalSectionLock lock(filterLock_);
    // No frame is left for a step under way: it ends here.
    if (EndStep())
        NotifyEvent(EC_STEP_COMPLETE, 1, 0);
    SendCompleteIfDue();
    return S_OK;
}

void CBaseRenderer::SendCompleteIfDue()
{
    // The exchange comes last in the condition, so completion is marked as sent only when it is
    // posted now. Callers hold the filter lock.
    if (state_ != State_Running || !endOfStream_ || completeSent_.exchange(true))
        return;
    NotifyEvent(EC_COMPLETE, S_OK, 0);
}

HRESULT CBaseRenderer::BeginFlush()
{
    // Stays set until EndFlush, so samples that arrive during the flush are dropped as well. The
    // filter lock is not needed for this.
    SetEvent(abort_.Get());
    return S_OK;
}

HRESULT CBaseRenderer::EndFlush()
{
    CriticalSectionLock lock(filterLock_);
    ResetStream();
    // A stopped filter keeps abort_ set until the next Pause.
    if (state_ != State_Stopped)
        ResetEvent(abort_.Get());
    return S_OK;
}

HRESULT CBaseRenderer::StepFrames(DWORD frames, IUnknown* stepObject)
{
    if (frames == 0 || stepObject)
        return E_INVALIDARG;
    CriticalSectionLock lock(filterLock_);
    if (state_ != State_Paused)
        return VFW_E_WRONG_STATE;
    if (!input_->IsConnected())
        return VFW_E_NOT_CONNECTED;
    // After the end of the stream no frame is held and none will come.
    if (endOfStream_) {
        NotifyEvent(EC_STEP_COMPLETE, 1, 0);
        return S_OK;
    }
    // Replaces what is left of an earlier step. With 2 frames and a still on the screen, the
    // still's sample is let go uncounted, the next takes the count to 1, and the one after takes
    // it to 0 and posts the event.
    stepsLeft_ = frames;
    SetEvent(step_.Get());
    return S_OK;
}

HRESULT CBaseRenderer::CanStepFrames(LONG, IUnknown* stepObject)
{
    if (stepObject)
        return E_INVALIDARG;
    return input_->IsConnected() ? S_OK : S_FALSE;
}

HRESULT CBaseRenderer::CancelFrameStep()
{
    CriticalSectionLock lock(filterLock_);
    EndStep();
    return S_OK;
}

bool CBaseRenderer::TakeStepFrame(bool* last)
{
    CriticalSectionLock lock(filterLock_);
    // The wait on step_ held no lock, so Run or a cancel may have ended the step since.
    if (state_ != State_Paused || stepsLeft_ == 0) {
        ResetEvent(step_.Get());
        return false;
    }
    *last = --stepsLeft_ == 0;
    if (*last)
        ResetEvent(step_.Get());
    return true;
}

bool CBaseRenderer::EndStep()
{
    ResetEvent(step_.Get());
    // EndOfStream uses the answer to report a step cut short; the other callers drop the step
    // silently.
    const bool underWay = stepsLeft_ != 0;
    stepsLeft_ = 0;
    return underWay;
}

HRESULT CBaseVideoRenderer::get_FramesDrawn(int* frames)
{
    if (!frames)
        return E_POINTER;
    *frames = samplesRendered_;
    return S_OK;
}
