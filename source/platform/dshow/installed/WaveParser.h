#pragma once
// The Wave Parser: its input pin "input pin" pulls a RIFF/WAVE byte stream
// (MEDIATYPE_Stream, subtype WAVE or unspecified) through the upstream pin's
// IAsyncReader; on connection it reads the layout (RiffWaveLayout.h) and refuses a
// stream it cannot parse. Its output pin "output" offers the file's audio as it stands
// (MEDIATYPE_Audio, the format tag's subtype or the extensible format's, the "fmt "
// chunk as FORMAT_WaveFormatEx) and delivers the "data" chunk in whole blocks of about
// a tenth of a second, times from the average byte rate, with IMediaSeeking.
#include "platform/dshow/core/Source.h"
#include "platform/dshow/core/SourceSeeking.h"
#include "platform/dshow/installed/RiffWaveLayout.h"

#include <memory>

class WaveParser;

class WaveParserInputPin : public CBasePin {
public:
    WaveParserInputPin(WaveParser& parser, CriticalSection& lock);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    // A pull pin: nothing is pushed to it.
    HRESULT EndOfStream() override { return E_UNEXPECTED; }
    HRESULT BeginFlush() override { return E_UNEXPECTED; }
    HRESULT EndFlush() override { return E_UNEXPECTED; }

private:
    WaveParser& parser_;
};

class WaveParserOutputPin : public CSourceStream, public CSourceSeeking {
public:
    explicit WaveParserOutputPin(WaveParser& parser);

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return CSourceStream::AddRef(); }
    ULONG Release() override { return CSourceStream::Release(); }

    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadStartPlay() override;

    // The stream the input pin found, or none.
    void SetStream(ComPtr<IAsyncReader> reader, const RiffWaveLayout& layout);

protected:
    HRESULT ChangeStart() override;
    HRESULT ChangeStop() override { return S_OK; }
    HRESULT ChangeRate() override;

private:
    void Restart();
    LONGLONG TimeToOffset(REFERENCE_TIME time) const;
    REFERENCE_TIME OffsetToTime(LONGLONG offset) const;

    CriticalSection seekingSection_;
    ComPtr<IAsyncReader> reader_;
    RiffWaveLayout layout_;
    CMediaType type_;
    // The next byte to deliver, from the start of the data chunk.
    LONGLONG next_ = 0;
    bool discontinuity_ = true;
};

class WaveParser : public CSource {
public:
    static constexpr CLSID Clsid = MakeGuid("D51BD5A1-7548-11CF-A520-0080C77EF58A");

    WaveParser();

    int GetPinCount() override { return 2; }
    // 0 the input pin, 1 the output pin.
    CBasePin* GetPin(int index) override;

    WaveParserOutputPin& Output() { return *output_; }

private:
    std::unique_ptr<WaveParserInputPin> input_;
    WaveParserOutputPin* output_;
};
