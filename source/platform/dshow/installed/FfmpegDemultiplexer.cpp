/*
 * Splits a container into one output pin per usable stream, with FFmpeg reading through the
 * upstream filter's IAsyncReader. Connecting the input pin runs OpenInput and then PublishStreams,
 * which builds the pins and swaps them in under the state lock; disconnecting runs CloseInput. The
 * pins share one packets_, so a seek stops the running pin threads, moves the packets and restarts
 * the threads. Enable and SetRate only record a choice, which ApplyEnabled carries to packets_ at
 * the next seek or pause from the stopped state.
 */
#include "platform/dshow/installed/FfmpegDemultiplexer.h"
#include "platform/com/TaskString.h"

#include <cstring>
#include <string>

#include "platform/com/TaskMem.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/installed/AsyncReaderInput.h"
#include "platform/dshow/installed/CodecMediaTypes.h"
#include "platform/dshow/installed/ContainerLanguage.h"
#include "platform/dshow/installed/DemuxOutputPin.h"
#include "platform/dshow/installed/DemuxPackets.h"
#include "platform/mediafile/MediaInput.h"
#include "platform/text/Utf.h"

namespace {

// The values index counts and kKinds in PublishStreams and are reported as group numbers by Info,
// so their order matters.
enum : DWORD { kVideoGroup = 0, kAudioGroup = 1, kSubtitleGroup = 2 };

// The upstream filter's file name, for the probe by extension; empty without one.
std::string UpstreamFileName(IPin* upstream)
{
    PIN_INFO info{};
    if (FAILED(upstream->QueryPinInfo(&info)) || !info.pFilter)
        return {};
    ComPtr<IBaseFilter> filter;
    // QueryPinInfo returns the filter with a reference already added; Attach takes that one over,
    // so it is released exactly once.
    filter.Attach(info.pFilter);
    ComPtr<IFileSourceFilter> source;
    LPWSTR name = nullptr;
    if (FAILED(filter.As(&source)) || FAILED(source->GetCurFile(&name, nullptr)) || !name)
        return {};
    std::string text = WideToUtf8(name);
    CoTaskMemFree(name);
    return text;
}

std::string TagOf(const AVStream& stream, const char* key)
{
    const AVDictionaryEntry* entry = Ffmpeg().av_dict_get(stream.metadata, key, nullptr, 0);
    return entry && entry->value ? entry->value : std::string();
}

} // namespace

DemuxInputPin::DemuxInputPin(FfmpegDemultiplexer& demux, CriticalSection& lock)
        : CBasePin(demux, lock, L"Input", PINDIR_INPUT),
          demux_(demux)
{}

HRESULT DemuxInputPin::CheckMediaType(const CMediaType* type)
{
    return type->majortype == MEDIATYPE_Stream ? S_OK : S_FALSE;
}

HRESULT DemuxInputPin::CompleteConnect(IPin* receivePin)
{
    HRESULT hr = CBasePin::CompleteConnect(receivePin);
    if (FAILED(hr))
        return hr;
    // The container is opened as part of connecting, so a file FFmpeg cannot split makes the
    // connection itself fail.
    return demux_.OpenInput(receivePin);
}

HRESULT DemuxInputPin::BreakConnect()
{
    // The streams close before the base class breaks the connection, since they read through the
    // upstream filter.
    demux_.CloseInput();
    return CBasePin::BreakConnect();
}

FfmpegDemultiplexer::FfmpegDemultiplexer(const CLSID& classId, bool hasInputPin)
        : WithInterfaces(classId),
          input_(*this, StateLock()),
          hasInputPin_(hasInputPin)
{}

FfmpegDemultiplexer::~FfmpegDemultiplexer()
{
    // The pins' threads end before the packets they read go.
    outputs_.clear();
    retired_.clear();
}

int FfmpegDemultiplexer::GetPinCount()
{
    CriticalSectionLock lock(StateLock());
    return int{hasInputPin_} + static_cast<int>(outputs_.size());
}

CBasePin* FfmpegDemultiplexer::GetPin(int index)
{
    CriticalSectionLock lock(StateLock());
    if (hasInputPin_ && index == 0)
        return &input_;
    // Outputs are numbered after the input pin: with one, index 1 is outputs_[0]; without one,
    // index 0 is.
    index -= int{hasInputPin_};
    if (index < 0 || index >= static_cast<int>(outputs_.size()))
        return nullptr;
    return outputs_[static_cast<size_t>(index)].get();
}

HRESULT FfmpegDemultiplexer::Pause()
{
    CriticalSectionLock lock(StateLock());
    if (IsStopped() && packets_) {
        ApplyEnabled();
        // A second run starts again where the pins' segment starts.
        if (streamed_)
            if (DemuxOutputPin* leading = LeadingPin())
                packets_->Seek(leading->Start());
        // Still false at the first pause after opening, when the packets have not been played and
        // need no seek.
        streamed_ = true;
    }
    return CSource::Pause();
}

HRESULT FfmpegDemultiplexer::OpenInput(IPin* upstream)
{
    // The demultiplexer pulls its data, so an upstream pin without IAsyncReader is refused.
    ComPtr<IAsyncReader> reader;
    if (FAILED(upstream->QueryInterface(IAsyncReader::Iid, reinterpret_cast<void**>(reader.GetAddressOf()))))
        return VFW_E_NO_TRANSPORT;
    HRESULT hr = LoadFfmpeg();
    if (FAILED(hr))
        return hr;
    CloseInput();
    auto input = std::make_shared<AsyncReaderInput>(reader.Get(), kDefaultReadTimeout);
    AvIoContextPtr io;
    AvFormatContextPtr format;
    hr = OpenMediaReader(UpstreamFileName(upstream), input->Reader(), &io, &format);
    if (FAILED(hr))
        return hr;
    // The callback holds a plain pointer because input itself is moved away. The pointer stays
    // valid as long as reader_ owns the object, and CloseInput drops packets_, which holds the
    // callback, before reader_.
    AsyncReaderInput* inputPointer = input.get();
    return PublishStreams(std::move(input), std::move(io), std::move(format),
                          [inputPointer] { inputPointer->StartOperation(); });
}

HRESULT FfmpegDemultiplexer::PublishStreams(std::shared_ptr<void> reader, AvIoContextPtr io, AvFormatContextPtr format,
                                            std::function<void()> beforeRead)
{
    beforeRead();
    if (Ffmpeg().avformat_find_stream_info(format.get(), nullptr) < 0)
        return VFW_E_UNSUPPORTED_STREAM;
    auto packets = std::make_unique<DemuxPackets>(std::move(io), std::move(format), std::move(beforeRead));
    AVFormatContext& context = packets->Format();

    // Everything is built in local variables and swapped in at the end, so a failure on the way
    // leaves the members as they were.
    std::vector<std::unique_ptr<DemuxOutputPin>> pins;
    std::vector<StreamEntry> entries;
    // Holds an entry for every container stream, so CodecOf can be asked by container index;
    // streams without a pin stay AV_CODEC_ID_NONE.
    std::vector<AVCodecID> codecs(context.nb_streams, AV_CODEC_ID_NONE);
    int counts[3] = {0, 0, 0};
    const unsigned streams = std::min<unsigned>(context.nb_streams, kMaxStreams);
    for (unsigned index = 0; index < streams; ++index) {
        AVStream* stream = context.streams[index];
        // An attached picture is a still image such as cover art, not a video track to play.
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
            continue;
        StreamShape shape;
        shape.sampleAspect = Ffmpeg().av_guess_sample_aspect_ratio(&context, stream, nullptr);
        shape.frameRate = stream->avg_frame_rate;
        CMediaType type;
        if (MediaTypeOfStream(*stream->codecpar, shape, &type) != S_OK)
            continue;
        const DWORD group = type.majortype == MEDIATYPE_Video ? kVideoGroup
            : type.majortype == MEDIATYPE_Audio               ? kAudioGroup
                                                              : kSubtitleGroup;
        static const wchar_t* const kKinds[] = {L"Video", L"Audio", L"Subtitle"};
        std::wstring pinName = kKinds[group];
        // Only streams that get a pin are counted, and the first of a kind has no number: three
        // sound tracks become Audio, Audio 2 and Audio 3.
        if (++counts[group] > 1)
            pinName += L" " + std::to_wstring(counts[group]);
        const std::string language = TagOf(*stream, "language");
        const std::string title = TagOf(*stream, "title");
        // The name shown for selection prefers the title, then the language tag; the pin keeps
        // pinName either way.
        std::wstring name = !title.empty() ? Utf8ToWide(title) : !language.empty() ? Utf8ToWide(language) : pinName;
        codecs[index] = stream->codecpar->codec_id;
        pins.push_back(
            std::make_unique<DemuxOutputPin>(*this, pinName, static_cast<int>(index), type, packets->Duration()));
        // Every video and subtitle stream starts enabled, but only the first audio stream, as
        // Enable allows one at a time.
        entries.push_back({pins.back().get(), group, LcidForLanguageTag(language), std::move(name),
                           group != kAudioGroup || counts[group] == 1});
    }
    if (pins.empty())
        return VFW_E_UNSUPPORTED_STREAM;
    CriticalSectionLock lock(StateLock());
    reader_ = std::move(reader);
    packets_ = std::move(packets);
    outputs_ = std::move(pins);
    streams_ = std::move(entries);
    codecs_ = std::move(codecs);
    streamed_ = false;
    rate_ = 1.0;
    return S_OK;
}

void FfmpegDemultiplexer::CloseInput()
{
    CriticalSectionLock lock(StateLock());
    for (auto& pin : outputs_) {
        if (IPin* peer = pin->GetConnected()) {
            // Disconnect breaks only the side it is called on, so both pins need the call.
            peer->Disconnect();
            pin->Disconnect();
        }
        // GetPin hands out plain pointers, so a removed pin is set aside in retired_ instead of
        // being destroyed here.
        retired_.push_back(std::move(pin));
    }
    outputs_.clear();
    streams_.clear();
    codecs_.clear();
    packets_.reset();
    reader_.reset();
}

AVCodecID FfmpegDemultiplexer::CodecOf(int stream) const
{
    return stream >= 0 && static_cast<size_t>(stream) < codecs_.size() ? codecs_[static_cast<size_t>(stream)]
                                                                       : AV_CODEC_ID_NONE;
}

void FfmpegDemultiplexer::ApplyEnabled()
{
    const DemuxOutputPin* leadingVideo = LeadingVideoPin();
    for (const StreamEntry& entry : streams_) {
        // At rate 1.0 each enabled and connected stream is delivered. At 2.0 the audio drops out
        // while video and subtitles go on; at -1.0 only the leading video remains.
        const bool playsAtRate = rate_ == 1.0 || entry.pin == leadingVideo || (rate_ > 0 && entry.group != kAudioGroup);
        packets_->SetDelivered(entry.pin->Stream(), entry.enabled && entry.pin->IsConnected() && playsAtRate);
    }
}

DemuxOutputPin* FfmpegDemultiplexer::LeadingPin()
{
    // The first connected output leads: SeekFrom acts on its seeks alone, and Pause restarts from
    // its start time.
    for (auto& pin : outputs_) {
        if (pin->IsConnected())
            return pin.get();
    }
    return nullptr;
}

DemuxOutputPin* FfmpegDemultiplexer::LeadingVideoPin()
{
    for (const StreamEntry& entry : streams_) {
        // The first enabled video stream decides: if it is not connected the answer is null, even
        // when a later one is.
        if (entry.group == kVideoGroup && entry.enabled)
            return entry.pin->IsConnected() ? entry.pin : nullptr;
    }
    return nullptr;
}

HRESULT FfmpegDemultiplexer::SetRate(double rate)
{
    // With no file open there are no stream entries, so LeadingVideoPin returns null and the test
    // below stops before it touches packets_.
    CriticalSectionLock lock(StateLock());
    // Sound is muted at other rates: a file without pictures would play nothing. A
    // stream of no known length (a live one) cannot be read faster or stepped back.
    if (rate != 1.0 && (!LeadingVideoPin() || packets_->Duration() <= 0))
        return E_NOTIMPL;
    rate_ = rate;
    for (auto& pin : outputs_)
        pin->TakeRate(rate);
    return S_OK;
}

HRESULT FfmpegDemultiplexer::SeekFrom(DemuxOutputPin& pin)
{
    // Held for the whole seek so that two seeks cannot interleave; the state lock is released
    // before the threads are stopped.
    std::lock_guard seeking(seekLock_);
    std::vector<DemuxOutputPin*> running;
    {
        CriticalSectionLock lock(StateLock());
        // A player may send the same seek to every pin. The leading pin's call moves the file, and
        // the others succeed without effect.
        if (&pin != LeadingPin() || !packets_)
            return S_OK;
        for (auto& output : outputs_) {
            output->SetStart(pin.Start());
            // Only pins with a live thread are noted, so a seek while stopped does not start any.
            if (output->IsConnected() && output->ThreadExists())
                running.push_back(output.get());
        }
    }
    // Each noted thread must have stopped before the shared packets move, or a pin could go on
    // reading in the middle of the seek.
    for (DemuxOutputPin* output : running)
        output->StopForSeek();
    {
        CriticalSectionLock lock(StateLock());
        ApplyEnabled();
    }
    packets_->Seek(pin.Start());
    for (DemuxOutputPin* output : running)
        output->RestartAfterSeek();
    return S_OK;
}

HRESULT FfmpegDemultiplexer::Count(DWORD* streams)
{
    if (!streams)
        return E_POINTER;
    CriticalSectionLock lock(StateLock());
    *streams = static_cast<DWORD>(streams_.size());
    return S_OK;
}

HRESULT FfmpegDemultiplexer::Info(LONG index, AM_MEDIA_TYPE** type, DWORD* flags, LCID* locale, DWORD* group,
                                  wchar_t** name, IUnknown** object, IUnknown** unknown)
{
    CriticalSectionLock lock(StateLock());
    // S_FALSE marks the end of the list, so a caller can count up until it appears.
    if (index < 0 || static_cast<size_t>(index) >= streams_.size())
        return S_FALSE;
    const StreamEntry& entry = streams_[static_cast<size_t>(index)];
    // Each out parameter may be null and is then skipped; the media type and the name are
    // allocated for the caller to free.
    if (type) {
        *type = CreateMediaType(&entry.pin->StreamType());
        if (!*type)
            return E_OUTOFMEMORY;
    }
    if (flags) {
        *flags = 0;
        if (entry.enabled)
            *flags =
                AMSTREAMSELECTINFO_ENABLED | (entry.group == kAudioGroup ? DWORD{AMSTREAMSELECTINFO_EXCLUSIVE} : 0);
    }
    if (locale)
        *locale = entry.lcid;
    if (group)
        *group = entry.group;
    if (name) {
        *name = CopyTaskText(entry.name.c_str());
        if (!*name)
            return E_OUTOFMEMORY;
    }
    if (object)
        *object = nullptr;
    if (unknown)
        *unknown = nullptr;
    return S_OK;
}

HRESULT FfmpegDemultiplexer::Enable(LONG index, DWORD flags)
{
    CriticalSectionLock lock(StateLock());
    if (index < 0 || static_cast<size_t>(index) >= streams_.size())
        return E_INVALIDARG;
    StreamEntry& chosen = streams_[static_cast<size_t>(index)];
    // Enabling all covers the chosen stream's group, not the whole file. Audio refuses, since its
    // streams exclude each other.
    if (flags & AMSTREAMSELECTENABLE_ENABLEALL) {
        for (StreamEntry& entry : streams_) {
            if (entry.group == chosen.group && entry.group != kAudioGroup)
                entry.enabled = true;
        }
        return chosen.group == kAudioGroup ? E_INVALIDARG : S_OK;
    }
    if (!(flags & AMSTREAMSELECTENABLE_ENABLE)) {
        // One audio stream always stays enabled.
        if (chosen.group == kAudioGroup)
            return E_INVALIDARG;
        chosen.enabled = false;
        return S_OK;
    }
    // Choosing an audio stream switches the others off first: picking Audio 2 turns Audio off, so
    // exactly one stays enabled.
    if (chosen.group == kAudioGroup) {
        for (StreamEntry& entry : streams_) {
            if (entry.group == kAudioGroup)
                entry.enabled = false;
        }
    }
    chosen.enabled = true;
    return S_OK;
}
