/*
 * Records what a filter chain delivers so that tests can examine it afterwards. Samples arrive at
 * RecorderPin on the streaming thread, are copied with their flags and segment, and go to
 * SampleRecorder, which keeps them under recordLock_ and wakes the test thread waiting in WaitFor.
 * A second lock, receiveLock_ in the pin, orders receiving against flushing. DemuxGraph puts one
 * such recorder on each demultiplexer output and runs the graph until all of them have seen the
 * end.
 */
#include "platform/dshow/installed/DemuxTestHelpers.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/installed/FfmpegDemultiplexer.h"
#include "platform/dshow/installed/GraphLayer.h"

#include <algorithm>

namespace demux_test {

namespace {
constexpr CLSID kRecorderClsid = MakeGuid("5A0F0020-7E61-4C5B-9C1D-3B2A1F0E0D20");
}

RecorderPin::RecorderPin(SampleRecorder& recorder, CriticalSection& lock)
        : CBaseInputPin(recorder, lock, L"In"),
          recorder_(recorder)
{}

// Accepts whatever the output pin proposes, so the connection shows the upstream filter's own
// choice of type.
HRESULT RecorderPin::CheckMediaType(const CMediaType*)
{
    return S_OK;
}

HRESULT RecorderPin::Receive(IMediaSample* sample)
{
    REFERENCE_TIME start = 0;
    {
        // The flush test and the recording are one step against BeginFlush: a sample in
        // flight when a flush begins is either cleared by it or refused, never kept after.
        std::lock_guard receiving(receiveLock_);
        // The base class decides whether the sample may be taken. Any answer but S_OK, as during a
        // flush, goes back upstream and nothing is recorded.
        HRESULT hr = CBaseInputPin::Receive(sample);
        if (hr != S_OK)
            return hr;
        RecordedSample recorded{};
        // GetTime answers S_OK only when both times are set. A sample with a start but no stop
        // therefore counts as untimed, and one without times keeps the zeros from the
        // initialisation.
        recorded.timed = sample->GetTime(&recorded.start, &recorded.stop) == S_OK;
        recorded.syncPoint = sample->IsSyncPoint() == S_OK;
        recorded.preroll = sample->IsPreroll() == S_OK;
        recorded.discontinuity = sample->IsDiscontinuity() == S_OK;
        recorded.segmentStart = CurrentStartTime();
        recorded.segmentRate = CurrentRate();
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        recorded.bytes.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(sample->GetActualDataLength()));
        start = recorded.start;
        recorder_.Record(std::move(recorded));
    }
    // The hook runs after receiveLock_ is released. If it sets off a flush, BeginFlush can take
    // that lock; inside the block it would wait for itself.
    recorder_.AfterReceive(start);
    return S_OK;
}

// Only notes the end and reports no completion to the graph, so tests wait on the recorder rather
// than on the graph's events.
HRESULT RecorderPin::EndOfStream()
{
    recorder_.RecordEnd();
    return S_OK;
}

// The order matters. The base class first makes the pin refuse new samples, then the lock waits
// for a Receive under way, and only then are the records cleared. Clearing earlier would let that
// last sample slip in behind the flush.
HRESULT RecorderPin::BeginFlush()
{
    const HRESULT hr = CBaseInputPin::BeginFlush();
    std::lock_guard receiving(receiveLock_);
    recorder_.Clear();
    return hr;
}

SampleRecorder::SampleRecorder() : CBaseFilter(kRecorderClsid, lock_), pin_(*this, lock_)
{}

CBasePin* SampleRecorder::GetPin(int index)
{
    return index == 0 ? &pin_ : nullptr;
}

// Returns a copy, so the caller can read it while the streaming thread goes on adding samples.
std::vector<RecordedSample> SampleRecorder::Samples()
{
    std::lock_guard hold(recordLock_);
    return samples_;
}

bool SampleRecorder::Ended()
{
    std::lock_guard hold(recordLock_);
    return ended_;
}

void SampleRecorder::Clear()
{
    {
        std::lock_guard hold(recordLock_);
        samples_.clear();
        ended_ = false;
    }
    // Waiters are woken here too, since a condition may be waiting for the list to become empty.
    changed_.notify_all();
}

// The condition is tested once before any waiting, so a state already reached returns at once, and
// past the limit the result is its last value. It runs with recordLock_ held: calling Samples or
// Ended from inside it would lock the same mutex twice.
bool SampleRecorder::WaitFor(const std::function<bool(const std::vector<RecordedSample>&, bool)>& condition,
                             std::chrono::seconds limit)
{
    std::unique_lock hold(recordLock_);
    return changed_.wait_for(hold, limit, [&] { return condition(samples_, ended_); });
}

void SampleRecorder::Record(RecordedSample sample)
{
    {
        std::lock_guard hold(recordLock_);
        samples_.push_back(std::move(sample));
    }
    changed_.notify_all();
}

void SampleRecorder::SetReceiveHook(std::function<void(REFERENCE_TIME start)> hook)
{
    receiveHook_ = std::move(hook);
}

void SampleRecorder::AfterReceive(REFERENCE_TIME start)
{
    // No recording lock is held here, so the hook may call Samples or Clear.
    if (receiveHook_)
        receiveHook_(start);
}

void SampleRecorder::RecordEnd()
{
    {
        std::lock_guard hold(recordLock_);
        ended_ = true;
    }
    changed_.notify_all();
}

HRESULT DemuxGraph::Build(const std::wstring& path)
{
    HRESULT hr = RegisterGraphLayer();
    if (FAILED(hr))
        return hr;
    hr = graph->AddSourceFilter(path.c_str(), L"Source", source.GetAddressOf());
    if (FAILED(hr))
        return hr;
    demux = MakeComObject<FfmpegDemultiplexer>();
    hr = graph->AddFilter(demux.Get(), L"Splitter");
    if (FAILED(hr))
        return hr;
    ComPtr<IPin> sourceOut;
    ComPtr<IPin> demuxIn;
    hr = source->FindPin(L"Output", sourceOut.GetAddressOf());
    if (SUCCEEDED(hr))
        hr = demux->FindPin(L"Input", demuxIn.GetAddressOf());
    if (SUCCEEDED(hr))
        hr = graph->ConnectDirect(sourceOut.Get(), demuxIn.Get(), nullptr);
    if (FAILED(hr))
        return hr;
    ComPtr<IEnumPins> pins;
    hr = demux->EnumPins(pins.GetAddressOf());
    if (FAILED(hr))
        return hr;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT)
            continue;
        auto recorder = MakeComObject<SampleRecorder>();
        hr = graph->AddFilter(recorder.Get(), nullptr);
        if (SUCCEEDED(hr))
            hr = graph->ConnectDirect(pin.Get(), recorder->Input(), nullptr);
        if (FAILED(hr))
            return hr;
        // Both lists grow together, so outputs[i] is the pin that feeds recorders[i].
        outputs.push_back(pin);
        recorders.push_back(recorder);
    }
    return S_OK;
}

// The recorders are waited for one after another, each with the full limit: with two of them and
// 60 seconds the call can take close to 120. The graph is stopped whether or not they ended.
bool DemuxGraph::RunToEnd(std::chrono::seconds limit)
{
    if (FAILED(graph->Run()))
        return false;
    const bool ended = std::all_of(recorders.begin(), recorders.end(), [&](const auto& recorder) {
        return recorder->WaitFor([](const auto&, bool end) { return end; }, limit);
    });
    graph->Stop();
    return ended;
}

} // namespace demux_test
