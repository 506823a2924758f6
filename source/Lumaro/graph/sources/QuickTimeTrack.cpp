/*
 * Reads one stream of a movie and decodes it with FFmpeg. QuickTimeInput owns the byte source and
 * the demuxer over it; QuickTimeTrack picks a stream there, opens a decoder and then works in
 * turns: ReadSample holds one packet, Decode sends it and takes a frame, and SkipSample drops it.
 * Three flags carry the state between calls: whether a packet is held, whether the demuxer has
 * ended and whether the decoder has been drained. Seek clears all three, so reading can go on
 * after the end.
 */
#include "Lumaro/graph/sources/QuickTimeTrack.h"

#include "platform/dshow/installed/AsyncFileSource.h"
#include "platform/dshow/installed/AsyncReaderInput.h"
#include "platform/dshow/installed/FfmpegDemultiplexer.h"
#include "platform/dshow/installed/HttpStreamReader.h"
#include "platform/mediafile/AvResult.h"
#include "platform/mediafile/MediaInput.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <new>

// The bytes of a movie and the demuxer over them: the local file through the file
// source's reader, or the network URL through ranged HTTP requests that end when the
// abort flag is set.
class QuickTimeInput {
public:
    static HRESULT Open(const std::wstring& path, bool network, const std::atomic<bool>& abort,
                        std::unique_ptr<QuickTimeInput>* input)
    {
        auto made = std::unique_ptr<QuickTimeInput>(new (std::nothrow) QuickTimeInput());
        if (!made)
            return E_OUTOFMEMORY;
        // When the open fails, the half-made input is destroyed here and the caller's pointer
        // stays untouched.
        HRESULT hr = network ? made->OpenNetwork(WideToUtf8(path), abort) : made->OpenLocal(path);
        if (FAILED(hr))
            return hr;
        *input = std::move(made);
        return S_OK;
    }

    ~QuickTimeInput()
    {
        // The demuxer goes before the bytes it reads.
        format_.reset();
        io_.reset();
    }

    AVFormatContext& Format() { return *format_; }

    void StartOperation()
    {
        if (http_)
            http_->StartOperation();
        else if (file_)
            file_->StartOperation();
    }

    double LoadedShare() const
    {
        if (!http_)
            return 1.0;
        // An unknown length counts as nothing loaded. With 750 of 1000 bytes received the share is
        // 0.75; the result is capped at 1 should the count received exceed the total.
        const std::int64_t total = http_->Total();
        if (total <= 0)
            return 0.0;
        return std::min(1.0, static_cast<double>(http_->Received()) / static_cast<double>(total));
    }

private:
    // Reads from the URL as given, but names it to the probe without its tail: "clip.mov?id=7"
    // becomes "clip.mov". With neither mark present, find_first_of returns npos and substr keeps
    // the whole string.
    HRESULT OpenNetwork(const std::string& url, const std::atomic<bool>& abort)
    {
        http_ = std::make_unique<HttpStreamReader>(url, FfmpegDemultiplexer::kDefaultReadTimeout, abort);
        http_->StartOperation();
        HRESULT hr = http_->Open();
        if (FAILED(hr))
            return hr;
        // The probe takes the extension of the URL's path, without its query.
        return OpenMediaReader(url.substr(0, url.find_first_of("?#")), http_->Reader(), &io_, &format_);
    }

    HRESULT OpenLocal(const std::wstring& path)
    {
        ComPtr<AsyncFileSource> source = MakeComObject<AsyncFileSource>();
        if (!source)
            return E_OUTOFMEMORY;
        HRESULT hr = source->Load(path.c_str(), nullptr);
        if (FAILED(hr))
            return hr;
        ComPtr<IAsyncReader> reader;
        hr = source->GetPin(0)->QueryInterface(IAsyncReader::Iid, reinterpret_cast<void**>(reader.GetAddressOf()));
        if (FAILED(hr))
            return hr;
        file_ = std::make_unique<AsyncReaderInput>(reader.Get(), FfmpegDemultiplexer::kDefaultReadTimeout);
        file_->StartOperation();
        return OpenMediaReader(WideToUtf8(path), file_->Reader(), &io_, &format_);
    }

    // The readers are declared before io_ and format_, so they are destroyed after them; the
    // demuxer reads through them until it is closed.
    std::unique_ptr<HttpStreamReader> http_;
    std::unique_ptr<AsyncReaderInput> file_;
    AvIoContextPtr io_;
    AvFormatContextPtr format_;
};

namespace {

constexpr AVRational kReferenceTimeBase = {1, 10000000};

// S_FALSE means that FFmpeg has no usable decoder for the stream, which Open passes on as if the
// movie had no such stream; a lack of memory is a failure.
HRESULT OpenDecoder(const AVStream& stream, std::unique_ptr<CodecSession>* session)
{
    const AVCodec* codec = Ffmpeg().avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec)
        return S_FALSE;
    AvCodecContextPtr context(Ffmpeg().avcodec_alloc_context3(codec));
    if (!context)
        return E_OUTOFMEMORY;
    if (Ffmpeg().avcodec_parameters_to_context(context.get(), stream.codecpar) < 0)
        return S_FALSE;
    // The copied stream parameters hold no time base, so the decoder is told here in which unit
    // the packet times are.
    context->pkt_timebase = stream.time_base;
    // One thread: frames come out as soon as their samples went in, so a skipped sample
    // is never one the decoder still holds.
    context->thread_count = 1;
    if (Ffmpeg().avcodec_open2(context.get(), codec, nullptr) < 0)
        return S_FALSE;
    *session = std::make_unique<CodecSession>(std::move(context));
    return S_OK;
}

} // namespace

HRESULT QuickTimeTrack::Open(const std::wstring& path, bool network, AVMediaType kind, const std::atomic<bool>& abort,
                             std::unique_ptr<QuickTimeTrack>* track)
{
    HRESULT hr = LoadFfmpeg();
    if (FAILED(hr))
        return hr;
    std::unique_ptr<QuickTimeInput> input;
    // QuickTimeInput::Open builds its readers and strings with throwing allocations, which are
    // turned into a result code here.
    try {
        hr = QuickTimeInput::Open(path, network, abort, &input);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr))
        return abort ? E_ABORT : hr;
    AVFormatContext& format = input->Format();
    AVStream* chosen = nullptr;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        AVStream* stream = format.streams[i];
        const bool picture = stream->disposition & AV_DISPOSITION_ATTACHED_PIC;
        // Cover art is stored as a video stream too; without the picture test, a sound file with a
        // cover would seem to have a video track. The streams not chosen are discarded so that the
        // demuxer need not hand them over.
        if (!chosen && stream->codecpar->codec_type == kind && !picture)
            chosen = stream;
        else
            stream->discard = AVDISCARD_ALL;
    }
    if (!chosen)
        return S_FALSE;
    std::unique_ptr<CodecSession> session;
    hr = OpenDecoder(*chosen, &session);
    if (hr != S_OK)
        return hr;
    AvPacketPtr packet(Ffmpeg().av_packet_alloc());
    if (!packet)
        return E_OUTOFMEMORY;
    // chosen points into the format context that input owns. Moving the pointer does not move the
    // context, so it stays valid for as long as the track holds input_.
    track->reset(new (std::nothrow) QuickTimeTrack(std::move(input), chosen, std::move(session)));
    if (!*track)
        return E_OUTOFMEMORY;
    (*track)->packet_ = std::move(packet);
    return S_OK;
}

QuickTimeTrack::QuickTimeTrack(std::unique_ptr<QuickTimeInput> input, AVStream* stream,
                               std::unique_ptr<CodecSession> session)
        : input_(std::move(input)),
          stream_(stream),
          session_(std::move(session))
{}

// Defined here because the header only declares QuickTimeInput, and its unique_ptr needs the whole
// type. The input goes last, as stream_ lies inside it.
QuickTimeTrack::~QuickTimeTrack()
{
    packet_.reset();
    session_.reset();
    input_.reset();
}

REFERENCE_TIME QuickTimeTrack::MovieDuration() const
{
    // The movie's own: a live movie's fragments tell only how far they have come.
    const AVFormatContext& format = input_->Format();
    if (format.duration <= 0 || format.duration == AV_NOPTS_VALUE)
        return 0;
    return Ffmpeg().av_rescale_q(format.duration, AVRational{1, AV_TIME_BASE}, kReferenceTimeBase);
}

double QuickTimeTrack::LoadedShare() const
{
    return input_->LoadedShare();
}

REFERENCE_TIME QuickTimeTrack::ToReferenceTime(std::int64_t time) const
{
    // For example, 1001 in a time base of 1/30000 becomes 333667, rounded to the nearest unit.
    return Ffmpeg().av_rescale_q(time, stream_->time_base, kReferenceTimeBase);
}

HRESULT QuickTimeTrack::ReadSample(bool* sync)
{
    // A sample still held from the last call is dropped, so a caller that wants it must call
    // Decode first.
    SkipSample();
    if (ended_)
        return S_FALSE;
    input_->StartOperation();
    for (;;) {
        const int result = Ffmpeg().av_read_frame(&input_->Format(), packet_.get());
        if (result == AVERROR_EOF) {
            ended_ = true;
            return S_FALSE;
        }
        // Nothing is held and ended_ stays false, so the same call can simply be made again.
        if (result == AVERROR(EAGAIN))
            return kQuickTimeNotLoaded;
        if (result < 0)
            return E_FAIL;
        // Keeps sampleHeld_ true only for packets of stream_, even if the demuxer hands over one
        // of another stream.
        if (packet_->stream_index != stream_->index) {
            Ffmpeg().av_packet_unref(packet_.get());
            continue;
        }
        if (packet_->size > kQuickTimeMaxSampleBytes) {
            Ffmpeg().av_packet_unref(packet_.get());
            return E_OUTOFMEMORY;
        }
        sampleHeld_ = true;
        *sync = packet_->flags & AV_PKT_FLAG_KEY;
        return S_OK;
    }
}

HRESULT QuickTimeTrack::Decode(AVFrame* frame)
{
    if (sampleHeld_) {
        // The decode time stands in when the packet has no presentation time. The packet is
        // released after Send even on failure, so it is never sent twice.
        const std::int64_t start = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
        HRESULT hr = session_->Send(packet_->data, packet_->size, start == AV_NOPTS_VALUE ? kNoPacketTime : start);
        SkipSample();
        if (FAILED(hr))
            return hr;
    } else if (ended_ && !drained_) {
        drained_ = true;
        HRESULT hr = session_->Drain();
        if (FAILED(hr))
            return hr;
    }
    return session_->Receive(frame);
}

void QuickTimeTrack::SkipSample()
{
    if (sampleHeld_)
        Ffmpeg().av_packet_unref(packet_.get());
    sampleHeld_ = false;
}

HRESULT QuickTimeTrack::Seek(REFERENCE_TIME time)
{
    // The held packet, the end flags and the decoder's contents all belong to the old place and go
    // before the move, so they are gone even if the seek fails. A negative time counts as 0;
    // 15000000 in a time base of 1/600 gives a target of 900.
    SkipSample();
    ended_ = false;
    drained_ = false;
    session_->Reset();
    input_->StartOperation();
    const std::int64_t target =
        Ffmpeg().av_rescale_q(std::max<REFERENCE_TIME>(time, 0), kReferenceTimeBase, stream_->time_base);
    const int result = Ffmpeg().av_seek_frame(&input_->Format(), stream_->index, target, AVSEEK_FLAG_BACKWARD);
    return result < 0 ? HResultFromAvError(result) : S_OK;
}
