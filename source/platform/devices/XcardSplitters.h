#pragma once
// The Xcard software's demultiplexing filters, over the graph layer's FFmpeg
// demultiplexer: the MPEG splitter and the AVI splitter, which join the graph as
// "Splitter" behind a byte-stream source and hand the decoder elementary streams, and
// the source filter that opens a file itself (IFileSourceFilter) and feeds the decoder
// directly. The AVI splitter also offers the audio stream chooser: its count and
// indexes are those of the audio streams alone, in the file's order.
#include "platform/devices/XcardDecoderInterfaces.h"
#include "platform/dshow/installed/FfmpegPushSource.h"

#include <vector>

class XcardMpegSplitter final : public FfmpegDemultiplexer {
public:
    static constexpr CLSID Clsid = CLSID_XcardMpegSplitter;
    XcardMpegSplitter() : FfmpegDemultiplexer(Clsid) {}
};

class XcardAviSplitter final : public WithInterfaces<FfmpegDemultiplexer, IXcardAudioStreams> {
public:
    static constexpr CLSID Clsid = CLSID_XcardAviSplitter;
    XcardAviSplitter() : WithInterfaces(Clsid) {}

    HRESULT GetStreamCount(LONG* count) override;
    HRESULT EnableStream(LONG index) override;

private:
    // The demultiplexer's indexes of the audio streams.
    std::vector<LONG> AudioStreams();
};

class XcardSource final : public FfmpegPushSource {
public:
    static constexpr CLSID Clsid = CLSID_XcardSource;
    XcardSource() : FfmpegPushSource(Clsid, true) {}
};
