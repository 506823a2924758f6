#pragma once
// The renderer base: one input pin "In"; samples are rendered on the upstream thread
// at their time against the graph's reference clock.
//
// Receive holds a sample while the filter is paused (the first one makes the filter
// ready: GetState answers VFW_S_STATE_INTERMEDIATE until then), waits while running
// until start time + the sample's start - RenderLead(), and renders it. A sample
// rendered after its time (it came late, or the clock moved past it) is reported upstream with
// IQualityControl::Notify, Late being the lateness in 100-ns units, or to the sink set on the
// input pin (IQualityControl::SetSink) when there is one. Samples without times, or without a clock,
// are rendered at once. BeginFlush and Stop end every wait (the held sample is
// dropped); EndFlush makes the renderer wait for a new first sample.
//
// EndOfStream after the last sample posts EC_COMPLETE once while running (or at Run
// when it came while paused); a flush or stop clears it. The filter answers
// IMediaSeeking and IMediaPosition through a position pass-through to the upstream pin and
// IAMFilterMiscFlags with the renderer flag.
//
// A paused video renderer shows a still: the first sample that comes while it has no
// picture of the paused stream (after a stop or flush, or after a pause from running that
// found no sample held) is rendered at once (OnReceiveFirstSample) and then held.
// Video renderers step frames while paused (CBaseVideoRenderer, IVideoFrameStep): each
// stepped frame is the sample after the one on the screen, rendered at once whatever its
// time; the next one is held again. EC_STEP_COMPLETE follows the step's last frame (parameter 0), or the end of
// the stream when that comes first (parameter 1). Run, Stop and a flush cancel a step.
#include "platform/dshow/core/BaseFilter.h"
#include "platform/dshow/core/InputPin.h"
#include "platform/dshow/core/PosPassThru.h"

#include <atomic>
#include <memory>

class CBaseRenderer;

class CRendererInputPin : public CBaseInputPin {
public:
    CRendererInputPin(CBaseRenderer& renderer, CriticalSection& lock);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

private:
    CBaseRenderer& renderer_;
};

class CBaseRenderer : public WithInterfaces<CBaseFilter, IAMFilterMiscFlags> {
public:
    explicit CBaseRenderer(const CLSID& classId);
    ~CBaseRenderer() override;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG GetMiscFlags() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD milliseconds, FILTER_STATE* state) override;

    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
    virtual HRESULT SetMediaType(const CMediaType* type);
    // The input pin's preferred types; none by default.
    virtual HRESULT GetMediaType(int position, CMediaType* type);
    // The first sample while paused with no still shown (see above); true when the
    // renderer showed it. Nothing is shown by default.
    virtual bool OnReceiveFirstSample(IMediaSample* sample);
    // How long before its time a sample is rendered: a renderer that queues samples
    // for a device hands them over ahead of time by its queue's length. 0 by default.
    virtual REFERENCE_TIME RenderLead() { return 0; }

    // The input pin's calls.
    HRESULT Receive(IMediaSample* sample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();

    CRendererInputPin& Input() { return *input_; }

protected:
    // The steps of IVideoFrameStep. A step is taken only while paused and connected
    // (VFW_E_WRONG_STATE, VFW_E_NOT_CONNECTED); no step object is taken (E_INVALIDARG).
    HRESULT StepFrames(DWORD frames, IUnknown* stepObject);
    // S_OK for single and multiple steps once connected, S_FALSE before.
    HRESULT CanStepFrames(LONG multiple, IUnknown* stepObject);
    HRESULT CancelFrameStep();

private:
    enum class Wait { Abort, Run, Due, StateChanged, Step };
    // Waits for whichever of the events comes first; the abort event always counts.
    Wait WaitFor(HANDLE second, Wait whatSecond, HANDLE third = nullptr, Wait whatThird = Wait::StateChanged);
    // Takes one frame of the step under way; false when there is none. *last is set when
    // it was the step's last frame.
    bool TakeStepFrame(bool* last);
    // Ends a step under way; under the filter lock. True when one was under way.
    bool EndStep();
    void ReportLateness(REFERENCE_TIME late, REFERENCE_TIME sampleStart);
    void SendCompleteIfDue();
    void ResetStream();
    HRESULT ReceiveHeld(IMediaSample* sample);

    CriticalSection filterLock_;
    std::unique_ptr<CRendererInputPin> input_;
    std::unique_ptr<CPosPassThru> position_;
    // Manual-reset events: abort (flush or stop), running, left running, ready.
    UniqueHandle abort_;
    UniqueHandle running_;
    UniqueHandle leftRunning_;
    UniqueHandle ready_;
    UniqueHandle due_;
    // Set while frames of a step are left (stepsLeft_, under the filter lock).
    UniqueHandle step_;
    DWORD stepsLeft_ = 0;
    std::atomic<bool> endOfStream_{false};
    // Set while Receive has a sample; a pause from running without one wants a still.
    std::atomic<bool> holding_{false};
    std::atomic<bool> stillWanted_{false};
    std::atomic<bool> completeSent_{false};

protected:
    // Renders the sample as the still of a paused filter; false when the filter is not
    // paused or the render failed.
    bool RenderStill(IMediaSample* sample);

    // Samples that DoRenderSample rendered without failing.
    std::atomic<int> samplesRendered_{0};
};

// The base of the video renderers: the renderer base with its frame steps offered as
// IVideoFrameStep and the samples it rendered as IQualProp's frames drawn.
class CBaseVideoRenderer : public WithInterfaces<CBaseRenderer, IVideoFrameStep, IQualProp> {
public:
    using WithInterfaces::WithInterfaces;

    HRESULT Step(DWORD frames, IUnknown* stepObject) override { return StepFrames(frames, stepObject); }
    HRESULT CanStep(LONG multiple, IUnknown* stepObject) override { return CanStepFrames(multiple, stepObject); }
    HRESULT CancelStep() override { return CancelFrameStep(); }
    HRESULT get_FramesDrawn(int* frames) override;
    bool OnReceiveFirstSample(IMediaSample* sample) override { return RenderStill(sample); }
};
