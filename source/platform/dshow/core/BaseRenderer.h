#pragma once
// The renderer base: one input pin "In"; samples are rendered on the upstream thread
// at their time against the graph's reference clock.
//
// Receive holds a sample while the filter is paused (the first one makes the filter
// ready: GetState answers VFW_S_STATE_INTERMEDIATE until then), waits while running
// until start time + the sample's start - RenderLead(), and renders it. A sample
// rendered after its time (it came late, or the clock moved past it) is reported upstream with
// IQualityControl::Notify, Late being the lateness in 100-ns units. Samples without times, or without a clock,
// are rendered at once. BeginFlush and Stop end every wait (the held sample is
// dropped); EndFlush makes the renderer wait for a new first sample.
//
// EndOfStream after the last sample posts EC_COMPLETE once while running (or at Run
// when it came while paused); a flush or stop clears it. The filter answers
// IMediaSeeking and IMediaPosition through a position pass-through to the upstream pin and
// IAMFilterMiscFlags with the renderer flag.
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
    // The first sample after a stop or flush, while paused.
    virtual void OnReceiveFirstSample(IMediaSample* sample);
    // How long before its time a sample is rendered: a renderer that queues samples
    // for a device hands them over ahead of time by its queue's length. 0 by default.
    virtual REFERENCE_TIME RenderLead() { return 0; }

    // The input pin's calls.
    HRESULT Receive(IMediaSample* sample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();

    CRendererInputPin& Input() { return *input_; }

private:
    enum class Wait { Abort, Run, Due, StateChanged };
    // Waits for whichever of the events comes first; the abort event always counts.
    Wait WaitFor(HANDLE second, Wait whatSecond, HANDLE third = nullptr);
    void ReportLateness(REFERENCE_TIME late, REFERENCE_TIME sampleStart);
    void SendCompleteIfDue();
    void ResetStream();

    CriticalSection filterLock_;
    std::unique_ptr<CRendererInputPin> input_;
    std::unique_ptr<CPosPassThru> position_;
    // Manual-reset events: abort (flush or stop), running, left running, ready.
    UniqueHandle abort_;
    UniqueHandle running_;
    UniqueHandle leftRunning_;
    UniqueHandle ready_;
    UniqueHandle due_;
    std::atomic<bool> endOfStream_{false};
    std::atomic<bool> completeSent_{false};
};
