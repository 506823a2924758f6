#pragma once
// "FFmpeg Demultiplexer": a parser for byte streams. Its input pin "Input" takes
// MEDIATYPE_Stream from a pin that offers IAsyncReader (VFW_E_NO_TRANSPORT otherwise)
// and opens the stream with FFmpeg on connection, reading through SyncRead only; a
// stream FFmpeg cannot read fails the connection. Each stream it can type (at most
// kMaxStreams; attached pictures are no stream) gets an output pin ("Video",
// "Audio", "Subtitle", numbered from the second of a kind: "Audio 2").
//
// IAMStreamSelect lists those streams: group 0 video, 1 audio (exclusive: one audio
// stream is enabled, the first at the start), 2 subtitles; each with its LCID from
// the container's language tag and as name its title, else its language tag, else
// the pin's name. A change takes effect at the next start or seek; the pins of
// streams that are not enabled end their streams at once.
//
// Rates (SetRate through any output pin's IMediaSeeking, taken at the next start or
// seek): any but 0 while a video stream plays; a file without one, or of no known
// length (a live stream), plays at 1.0 only (E_NOTIMPL). At other rates the sound is
// muted (its pins end their streams at once), subtitles come at forward rates only,
// and at a reverse rate only the first video stream plays.
//
// A source filter over FFmpeg derives from it without the input pin and publishes the
// streams of a demuxer it opened over its own reader.
#include "platform/dshow/core/Source.h"
#include "platform/dshow/core/SourceInterfaces.h"
#include "platform/mediafile/AvHandles.h"
#include "platform/mediafile/FfmpegLibrary.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class AsyncReaderInput;
class DemuxOutputPin;
class DemuxPackets;
class FfmpegDemultiplexer;

class DemuxInputPin : public CBasePin {
public:
    DemuxInputPin(FfmpegDemultiplexer& demux, CriticalSection& lock);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;
    // A pulling pin takes no stream calls.
    HRESULT EndOfStream() override { return E_UNEXPECTED; }
    HRESULT BeginFlush() override { return E_UNEXPECTED; }
    HRESULT EndFlush() override { return E_UNEXPECTED; }

private:
    FfmpegDemultiplexer& demux_;
};

class FfmpegDemultiplexer : public WithInterfaces<CSource, IAMStreamSelect> {
public:
    static constexpr CLSID Clsid = MakeGuid("6F3A1C52-2D87-4E0B-9B41-5C7E8A0D3F21");
    static constexpr int kMaxStreams = 64;
    static constexpr std::chrono::milliseconds kDefaultReadTimeout{10000};

    explicit FfmpegDemultiplexer(const CLSID& classId = Clsid, bool hasInputPin = true);
    ~FfmpegDemultiplexer() override;

    // The input pin (when there is one) first, then the output pins.
    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    HRESULT Pause() override;

    HRESULT Count(DWORD* streams) override;
    HRESULT Info(LONG index, AM_MEDIA_TYPE** type, DWORD* flags, LCID* locale, DWORD* group, wchar_t** name,
                 IUnknown** object, IUnknown** unknown) override;
    HRESULT Enable(LONG index, DWORD flags) override;

    // The input pin's connection: opens the upstream pin's stream and makes the output
    // pins; the disconnection drops them (their connections first).
    HRESULT OpenInput(IPin* upstream);
    void CloseInput();

    // A pin's seek: from the first connected pin, moves every pin to its start.
    HRESULT SeekFrom(DemuxOutputPin& pin);
    // A pin's rate, given to every pin.
    HRESULT SetRate(double rate);
    DemuxPackets& Packets() { return *packets_; }
    AVCodecID CodecOf(int stream) const;

protected:
    // Reads the demuxer's stream information and makes the output pins; reader is what
    // the demuxer reads through, kept until the demuxer is closed, and beforeRead
    // starts the deadline of each blocking call.
    HRESULT PublishStreams(std::shared_ptr<void> reader, AvIoContextPtr io, AvFormatContextPtr format,
                           std::function<void()> beforeRead);

private:
    struct StreamEntry {
        DemuxOutputPin* pin;
        DWORD group;
        LCID lcid;
        std::wstring name;
        bool enabled;
    };

    DemuxOutputPin* LeadingPin();
    // The first enabled video stream's pin when it is connected; null otherwise.
    DemuxOutputPin* LeadingVideoPin();
    // Delivers the packets of the enabled streams whose pins are connected, of those
    // that play at the rate.
    void ApplyEnabled();

    DemuxInputPin input_;
    const bool hasInputPin_;
    std::shared_ptr<void> reader_;
    std::unique_ptr<DemuxPackets> packets_;
    std::vector<std::unique_ptr<DemuxOutputPin>> outputs_;
    // Pins of an earlier connection: whoever still holds one must find it alive.
    std::vector<std::unique_ptr<DemuxOutputPin>> retired_;
    std::vector<StreamEntry> streams_;
    std::vector<AVCodecID> codecs_;
    std::mutex seekLock_;
    bool streamed_ = false;
    double rate_ = 1.0;
};

// The same demultiplexer under a second class, installed at a lower merit for byte
// streams of no known subtype.
class FfmpegDemultiplexerAnyStream : public FfmpegDemultiplexer {
public:
    static constexpr CLSID Clsid = MakeGuid("6F3A1C53-2D87-4E0B-9B41-5C7E8A0D3F21");
    FfmpegDemultiplexerAnyStream() : FfmpegDemultiplexer(Clsid) {}
};
