#pragma once
// The FLV splitter: an "Audio" pin (stream 8, the audio tag type) and a "Video" pin
// (stream 9) made from the first audio and video tags among the first 100, and the
// tags delivered in file order with their times. Over a source that downloads (one
// offering IDownloadControl) it waits for data that has not arrived, and a seek
// beyond the arrived part restarts the download at that time, after which delivered
// times continue from it.
#include "Lumaro/graph/sources/FlvTagReader.h"
#include "Lumaro/graph/sources/SplitterBase.h"

class FlvSplitter : public SplitterBase {
public:
    static constexpr CLSID Clsid = MakeGuid("D812A880-FF66-41E6-B275-D51E4F67F0E1");

    FlvSplitter();
    ~FlvSplitter() override;

    HRESULT CreateOutputPins(IAsyncReader* reader) override;
    bool IsReady() override { return true; }
    bool CanSeek(REFERENCE_TIME start, REFERENCE_TIME stop) override;
    void SeekTo(REFERENCE_TIME start) override;
    bool DeliverSegment() override;

private:
    // A fresh buffered reader and tag reader over the source.
    HRESULT OpenReader(IAsyncReader* reader);
    // Reads the file header and stands at the data start; E_FAIL when it is no FLV.
    HRESULT ReadFileHeader();
    HRESULT MakePins();
    REFERENCE_TIME DurationFromTail();
    // One tag to its pin; E_FAIL when no tag header can be read.
    HRESULT ReadTag();
    void SeekLocally(REFERENCE_TIME target);

    std::unique_ptr<ByteReader> reader_;
    std::unique_ptr<FlvTagReader> tags_;
    ComPtr<IDownloadControl> control_;
    LONGLONG dataStart_ = 0;
    REFERENCE_TIME timeBase_ = 0;
    bool serverSeekPending_ = false;
};

ComPtr<FlvSplitter> CreateFlvSplitter(IUnknown* outer, HRESULT* hr);
