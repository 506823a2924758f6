#pragma once
// A sink filter that takes any media type and records what reaches it (the connection
// type, each sample's times, flags and bytes, the end of the stream), and a graph of
// the file source and the demultiplexer with one sink on each output pin.
#include "platform/dshow/core/BaseFilter.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/core/InputPin.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace demux_test {

struct RecordedSample {
    bool timed;
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
    bool syncPoint;
    bool preroll;
    bool discontinuity;
    // The pin's segment start and rate when the sample came.
    REFERENCE_TIME segmentStart;
    double segmentRate;
    std::string bytes;
};

class SampleRecorder;

class RecorderPin : public CBaseInputPin {
public:
    RecorderPin(SampleRecorder& recorder, CriticalSection& lock);
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;

private:
    SampleRecorder& recorder_;
    std::mutex receiveLock_;
};

class SampleRecorder : public CBaseFilter {
public:
    SampleRecorder();
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;

    IPin* Input() { return &pin_; }
    CMediaType Type() const { return pin_.CurrentMediaType(); }
    std::vector<RecordedSample> Samples();
    bool Ended();
    // Forgets the samples and the end, as a flush does (a WaitFor sees it).
    void Clear();
    // Waits (at most the limit) until the condition on the samples and the end holds.
    bool WaitFor(const std::function<bool(const std::vector<RecordedSample>&, bool ended)>& condition,
                 std::chrono::seconds limit = std::chrono::seconds(30));

    void Record(RecordedSample sample);
    void RecordEnd();
    // Runs on the streaming thread after each recorded sample, outside the recording
    // lock, as a renderer reacts to a sample (a quality report upstream). Set it before
    // the graph runs.
    void SetReceiveHook(std::function<void(REFERENCE_TIME start)> hook);
    void AfterReceive(REFERENCE_TIME start);

private:
    CriticalSection lock_;
    RecorderPin pin_;
    std::mutex recordLock_;
    std::condition_variable changed_;
    std::vector<RecordedSample> samples_;
    bool ended_ = false;
    std::function<void(REFERENCE_TIME start)> receiveHook_;
};

// File source "Source" through AddSourceFilter, the demultiplexer "Splitter"
// connected to it, a recorder on each of its output pins.
class DemuxGraph {
public:
    // The first failure on the way; S_OK when every pin has its recorder.
    HRESULT Build(const std::wstring& path);
    // Runs until every recorder saw the end of its stream (false past the limit).
    bool RunToEnd(std::chrono::seconds limit = std::chrono::seconds(60));

    ComPtr<CFilterGraph> graph = MakeComObject<CFilterGraph>();
    ComPtr<IBaseFilter> source;
    ComPtr<IBaseFilter> demux;
    std::vector<ComPtr<IPin>> outputs;
    std::vector<ComPtr<SampleRecorder>> recorders;
};

} // namespace demux_test
