#pragma once
// What the graph library's filter tests share: a renderer that records every sample it
// renders and the end of the stream, and a way to push samples by hand into an input
// pin.
#include "Lumaro/graph/filters/FramePushPin.h"
#include "platform/dshow/core/BaseRenderer.h"
#include "platform/dshow/core/MemAllocator.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace filter_test {

struct RecordedSample {
    std::vector<BYTE> bytes;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    bool syncPoint = false;
    bool discontinuity = false;
};

// Renders at once (it is run without a clock) every type of its major type. A flush
// forgets what was recorded.
class RecordingRenderer : public CBaseRenderer {
public:
    explicit RecordingRenderer(const GUID& majorType);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;

    std::vector<RecordedSample> Samples();
    bool Ended();
    // Waits (at most the limit) until the condition holds; true when it did.
    bool WaitFor(const std::function<bool(const std::vector<RecordedSample>&, bool ended)>& condition,
                 std::chrono::seconds limit = std::chrono::seconds(20));

private:
    const GUID majorType_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<RecordedSample> samples_;
    bool ended_ = false;
};

// Samples of a private allocator, pushed by the test's thread.
class HandPusher {
public:
    explicit HandPusher(LONG size = 4096);
    ~HandPusher();

    // Delivers the bytes to the input pin; Receive's result.
    HRESULT Push(IPin* input, const std::vector<BYTE>& bytes, bool syncPoint, bool discontinuity = false,
                 const AM_MEDIA_TYPE* newType = nullptr);

private:
    ComPtr<CMemAllocator> allocator_;
};

// Breaks every connection of the filters' pins, both sides (connected pins hold their
// peers' filters).
void DisconnectAll(std::initializer_list<IBaseFilter*> filters);

// A push source of frames held in memory, one sample per frame, 25 a second.
class MemoryFramesSource : public CSource {
public:
    MemoryFramesSource(const CMediaType& type, std::vector<std::vector<BYTE>> frames);
};

// The pin of the filter with the name.
ComPtr<IPin> FindPinOf(IBaseFilter* filter, const wchar_t* name);

} // namespace filter_test
