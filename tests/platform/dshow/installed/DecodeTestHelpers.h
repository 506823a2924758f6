#pragma once
// Graphs of the file source, the demultiplexer and the FFmpeg decoders: each video
// stream through the video decoder, each audio stream through the audio decoder
// (uncompressed sound directly), into a recorder each, or the sound into the
// DirectSound renderer.
#include "DemuxTestHelpers.h"

#include <string>
#include <vector>

namespace decode_test {

struct Branch {
    GUID majorType{};
    ComPtr<IPin> demuxPin;
    // Null for uncompressed sound.
    ComPtr<IBaseFilter> decoder;
    // Null where the sound goes to the renderer.
    ComPtr<demux_test::SampleRecorder> recorder;
};

class DecodeGraph {
public:
    // The first failure on the way; text streams stay unconnected.
    HRESULT Build(const std::wstring& path, bool soundToRenderer = false);
    // Runs until every recorder saw the end of its stream (false past the limit).
    bool RunToEnd(std::chrono::seconds limit = std::chrono::seconds(60));
    // The branch of the major type (the first one); null when there is none.
    Branch* Find(const GUID& majorType);

    ComPtr<CFilterGraph> graph = MakeComObject<CFilterGraph>();
    ComPtr<IBaseFilter> source;
    ComPtr<IBaseFilter> demux;
    ComPtr<IBaseFilter> renderer;
    std::vector<Branch> branches;

private:
    HRESULT AddBranch(IPin* pin, bool soundToRenderer);
};

// Connects the pins directly, with the type when one is given.
HRESULT Connect(IFilterGraph* graph, IBaseFilter* from, IBaseFilter* to, const AM_MEDIA_TYPE* type = nullptr);
// The pin of the direction (the first one).
ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION direction);

} // namespace decode_test
