/*
 * Decodes compressed audio and video with FFmpeg for a stream described by a DirectShow media
 * type. Open looks up the decoder, fills a codec context from the format block and the private
 * data, opens it and hands over a session that owns the context and one reused packet. The caller
 * then feeds Send and empties Receive in turn, calls Drain at the end of the stream to get the
 * last frames, and calls Reset before data from another position. FFmpeg is reached through
 * Ffmpeg(), so LoadFfmpeg has to succeed first.
 */
#include "platform/dshow/installed/CodecSession.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/installed/CodecMediaTypes.h"
#include "platform/mediafile/AvResult.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr AVRational kUnits = {1, 10000000};
constexpr WORD kMaxChannels = 32;
constexpr DWORD kMaxSampleRate = 768000;
// A decoder that reports one damaged frame after another gives up after this many.
constexpr int kMaxDamagedFramesInARow = 64;

// Keeps the decoder found for the type's codec only when its kind agrees with the major type, so a
// video type that names an audio codec gives null. Major types other than video and audio give
// null too, which lets the callers treat whatever is not video as audio.
const AVCodec* DecoderOf(const AM_MEDIA_TYPE& type)
{
    const AVCodecID codec = CodecOfMediaType(type);
    if (codec == AV_CODEC_ID_NONE)
        return nullptr;
    const AVCodec* decoder = Ffmpeg().avcodec_find_decoder(codec);
    if (!decoder)
        return nullptr;
    if (type.majortype == MEDIATYPE_Video)
        return decoder->type == AVMEDIA_TYPE_VIDEO ? decoder : nullptr;
    if (type.majortype == MEDIATYPE_Audio)
        return decoder->type == AVMEDIA_TYPE_AUDIO ? decoder : nullptr;
    return nullptr;
}

// A negative biHeight marks a top-down bitmap, so the bounds apply to its absolute value: 1920 by
// -1080 counts as 1080 rows.
bool PictureFits(const BITMAPINFOHEADER& header)
{
    const long height = std::labs(static_cast<long>(header.biHeight));
    return header.biWidth >= 1 && header.biWidth <= kMaxPictureSide && height >= 1 && height <= kMaxPictureSide;
}

bool SoundFits(const WAVEFORMATEX& wave)
{
    return wave.nChannels >= 1 && wave.nChannels <= kMaxChannels && wave.nSamplesPerSec >= 1
        && wave.nSamplesPerSec <= kMaxSampleRate;
}

// The decoder's parameters from the format block; false when it is missing or out of
// bounds.
bool SetParameters(const AM_MEDIA_TYPE& type, AVCodecContext& context)
{
    if (type.majortype == MEDIATYPE_Video) {
        const BITMAPINFOHEADER* header = BitmapHeaderOf(type);
        if (!header || !PictureFits(*header))
            return false;
        context.width = static_cast<int>(header->biWidth);
        context.height = static_cast<int>(std::labs(static_cast<long>(header->biHeight)));
        context.codec_tag = header->biCompression;
        context.bits_per_coded_sample = header->biBitCount;
        return true;
    }
    const WAVEFORMATEX* wave = WaveFormatOf(type);
    if (!wave || !SoundFits(*wave))
        return false;
    // A speaker mask in the type wins; without one FFmpeg's default layout for the channel count
    // is used, for example stereo for 2 channels.
    if (const DWORD mask = SpeakerMaskOf(type))
        Ffmpeg().av_channel_layout_from_mask(&context.ch_layout, mask);
    else
        Ffmpeg().av_channel_layout_default(&context.ch_layout, wave->nChannels);
    context.sample_rate = static_cast<int>(wave->nSamplesPerSec);
    context.block_align = wave->nBlockAlign;
    // Widened before the multiplication, since a byte rate above 536870911 times 8 no longer fits
    // in 32 bits.
    context.bit_rate = static_cast<std::int64_t>(wave->nAvgBytesPerSec) * 8;
    context.bits_per_coded_sample = wave->wBitsPerSample;
    return true;
}

// Copies the private data into the context, which owns the copy from then on. A type without
// private data succeeds, since many codecs need none; too much data or a failed allocation gives
// false.
bool SetPrivateData(const AM_MEDIA_TYPE& type, AVCodecContext& context)
{
    const std::vector<std::uint8_t> data = CodecPrivateDataOf(type);
    if (data.empty())
        return true;
    if (data.size() > static_cast<size_t>(kMaxCodecPrivateBytes))
        return false;
    // libavcodec frees extradata together with the context, so the copy has to come from its own
    // allocator. Its readers may run past the end, hence the zeroed padding, which extradata_size
    // leaves out.
    auto* copy = static_cast<std::uint8_t*>(Ffmpeg().av_malloc(data.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!copy)
        return false;
    std::memcpy(copy, data.data(), data.size());
    std::memset(copy + data.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
    context.extradata = copy;
    context.extradata_size = static_cast<int>(data.size());
    return true;
}

// Data the decoder cannot use: damaged, or using a feature it does not implement.
bool IsUndecodable(int error)
{
    return error == AVERROR_INVALIDDATA || error == AVERROR_PATCHWELCOME;
}

} // namespace

bool CodecSession::Accepts(const AM_MEDIA_TYPE& type)
{
    if (FAILED(LoadFfmpeg()) || !DecoderOf(type))
        return false;
    if (type.majortype == MEDIATYPE_Video) {
        const BITMAPINFOHEADER* header = BitmapHeaderOf(type);
        return header && PictureFits(*header);
    }
    const WAVEFORMATEX* wave = WaveFormatOf(type);
    return wave && SoundFits(*wave);
}

HRESULT CodecSession::Open(const AM_MEDIA_TYPE& type, std::unique_ptr<CodecSession>* session)
{
    // Cleared first, so that the caller holds no stale session after a failure.
    session->reset();
    HRESULT hr = LoadFfmpeg();
    if (FAILED(hr))
        return hr;
    const AVCodec* decoder = DecoderOf(type);
    if (!decoder)
        return VFW_E_TYPE_NOT_ACCEPTED;
    AvCodecContextPtr context(Ffmpeg().avcodec_alloc_context3(decoder));
    if (!context)
        return E_OUTOFMEMORY;
    if (!SetParameters(type, *context) || !SetPrivateData(type, *context))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // With this time base the decoder takes packet times as 100-ns units, and StartOf can return
    // frame times without converting them.
    context->pkt_timebase = kUnits;
    context->time_base = kUnits;
    // One thread: frames come out as soon as their packet went in, and the graph's
    // other streams keep their share of the processor.
    context->thread_count = 1;
    hr = HResultFromAvError(Ffmpeg().avcodec_open2(context.get(), decoder, nullptr));
    // A plain E_FAIL from opening is reported as a type the decoder will not take; more specific
    // errors pass through unchanged.
    if (FAILED(hr))
        return hr == E_FAIL ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    auto opened = std::make_unique<CodecSession>(std::move(context));
    // The constructor cannot return an error, so its packet allocation is checked here.
    if (!opened->packet_)
        return E_OUTOFMEMORY;
    *session = std::move(opened);
    return S_OK;
}

CodecSession::CodecSession(AvCodecContextPtr context)
        : context_(std::move(context)),
          packet_(Ffmpeg().av_packet_alloc())
{}

HRESULT CodecSession::Send(const BYTE* data, long size, std::int64_t start)
{
    // To FFmpeg a packet with neither data nor size means the end of the stream, so empty input is
    // turned away before it could start a drain.
    if (!data || size <= 0)
        return S_FALSE;
    Ffmpeg().av_packet_unref(packet_.get());
    // FFmpeg copies data that no buffer of its own holds, with the padding it reads past
    // the end.
    packet_->data = const_cast<BYTE*>(data);
    packet_->size = static_cast<int>(size);
    packet_->pts = start == kNoPacketTime ? AV_NOPTS_VALUE : start;
    packet_->dts = AV_NOPTS_VALUE;
    const int result = Ffmpeg().avcodec_send_packet(context_.get(), packet_.get());
    // The bytes belong to the caller, so the reused packet must not go on pointing at them.
    packet_->data = nullptr;
    packet_->size = 0;
    if (IsUndecodable(result))
        return S_FALSE;
    return HResultFromAvError(result);
}

HRESULT CodecSession::Drain()
{
    const int result = Ffmpeg().avcodec_send_packet(context_.get(), nullptr);
    // AVERROR_EOF means that the decoder is already draining, so a repeated call succeeds as well.
    return result == AVERROR_EOF ? S_OK : HResultFromAvError(result);
}

// The damage count starts anew with each call. EAGAIN and the end of the stream both become
// S_FALSE, so the caller has to remember whether it called Drain to tell them apart.
HRESULT CodecSession::Receive(AVFrame* frame)
{
    for (int damaged = 0; damaged < kMaxDamagedFramesInARow; ++damaged) {
        const int result = Ffmpeg().avcodec_receive_frame(context_.get(), frame);
        if (result >= 0)
            return S_OK;
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return S_FALSE;
        if (!IsUndecodable(result))
            return HResultFromAvError(result);
    }
    return E_FAIL;
}

// Also needed after Drain: a drained decoder takes no more packets until its buffers are flushed.
void CodecSession::Reset()
{
    Ffmpeg().avcodec_flush_buffers(context_.get());
}

std::int64_t CodecSession::StartOf(const AVFrame& frame)
{
    if (frame.best_effort_timestamp != AV_NOPTS_VALUE)
        return frame.best_effort_timestamp;
    return frame.pts != AV_NOPTS_VALUE ? frame.pts : kNoPacketTime;
}
