#pragma once
// The AVI splitter: one output pin per stream of an AVI file ("Video 0", "Audio 1",
// or the stream's own name with its number), delivering the chunks the index names in
// file order. A seek restarts at the earliest key frame over all streams at or before
// the start; packets before the start carry negative times and play as preroll.
// Seeking takes media time or frames (of the first video stream).
#include "Lumaro/graph/sources/RiffParser.h"
#include "Lumaro/graph/sources/SplitterBase.h"

class AviSplitter : public SplitterBase {
public:
    static constexpr CLSID Clsid = MakeGuid("B9072260-35DC-4175-87C3-D9955776E49A");

    AviSplitter();
    ~AviSplitter() override;

    HRESULT CreateOutputPins(IAsyncReader* reader) override;
    bool IsReady() override { return parser_ != nullptr; }
    void SeekTo(REFERENCE_TIME start) override;
    bool DeliverSegment() override;
    HRESULT ApplyPositions(const void* caller, LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                           DWORD stopFlags) override;

    HRESULT IsFormatSupported(const GUID* format) override;
    HRESULT QueryPreferredFormat(GUID* format) override;
    HRESULT GetTimeFormat(GUID* format) override;
    HRESULT IsUsingTimeFormat(const GUID* format) override;
    HRESULT SetTimeFormat(const GUID* format) override;
    HRESULT GetDuration(LONGLONG* duration) override;
    HRESULT GetStopPosition(LONGLONG* stop) override;
    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                              const GUID* sourceFormat) override;

    // The parser of the connected file (null before a connection), for inspection.
    const RiffParser* Parser() const { return parser_.get(); }

private:
    const AviStream* FirstVideo() const;
    // Reads the entry at the stream's cursor into a packet; null when the entry must be
    // skipped (its chunk header does not match, or it lies outside the file).
    std::unique_ptr<MediaPacket> ReadEntry(std::size_t stream, bool* readFailed);
    LONGLONG ToFrames(LONGLONG time) const;

    std::unique_ptr<RiffParser> parser_;
    std::vector<std::size_t> cursors_;
    std::vector<bool> pendingDiscontinuity_;
    GUID timeFormat_;
};

ComPtr<AviSplitter> CreateAviSplitter(IUnknown* outer, HRESULT* hr);
