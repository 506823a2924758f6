/*
 * Turns a position in an open media file into one scaled picture. Each request restarts the
 * deadline, opens a fresh decoder, seeks backward from the target, decodes forward until a frame
 * reaches it and scales that frame into a new bitmap. The decoder lives for one request, so
 * nothing has to be flushed after the seek, but the demuxer in the state is shared and keeps its
 * read position and discard marks. Nothing here locks, so requests on one file must not overlap.
 */
#include "platform/mediafile/MediaFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/gfx/ImageGeometry.h"
#include "platform/mediafile/AvResult.h"
#include "platform/mediafile/MediaFileState.h"

namespace {

HRESULT OpenDecoder(const AVCodecParameters& parameters, AvCodecContextPtr* decoder)
{
    const AVCodec* codec = Ffmpeg().avcodec_find_decoder(parameters.codec_id);
    if (!codec)
        return E_FAIL;
    AvCodecContextPtr context(Ffmpeg().avcodec_alloc_context3(codec));
    if (!context)
        return E_OUTOFMEMORY;
    // The frames up to the position are decoded only to reach it, and no frame
    // depends on those that are not references: they are skipped.
    context->skip_frame = AVDISCARD_NONREF;
    if (Ffmpeg().avcodec_parameters_to_context(context.get(), &parameters) < 0
        || Ffmpeg().avcodec_open2(context.get(), codec, nullptr) < 0)
        return E_FAIL;
    *decoder = std::move(context);
    return S_OK;
}

// The position counts from the start of the video, while the stream's timestamps may begin
// elsewhere, so its own start is added. With a time base of 1/90000 and a start of 9000, a
// position of 20000000 (2 s) becomes 9000 + 180000 = 189000.
std::int64_t StreamTimestamp(const AVStream& stream, std::int64_t position)
{
    const std::int64_t start = stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time;
    return start + Ffmpeg().av_rescale_q(position, kHundredNanoseconds, stream.time_base);
}

// Decodes from the reader's position to the first frame at or after the target
// timestamp, or to the last frame when the stream ends first.
HRESULT DecodeFrameAt(MediaFile::State& state, AVCodecContext& decoder, std::int64_t target, AvFramePtr* result)
{
    AvPacketPtr packet(Ffmpeg().av_packet_alloc());
    AvFramePtr frame(Ffmpeg().av_frame_alloc());
    AvFramePtr last(Ffmpeg().av_frame_alloc());
    if (!packet || !frame || !last)
        return E_OUTOFMEMORY;
    bool haveLast = false;
    bool draining = false;
    while (!state.Expired()) {
        // Frames are taken out before another packet goes in, since one packet can release
        // several; EAGAIN is the decoder's request for more input.
        const int received = Ffmpeg().avcodec_receive_frame(&decoder, frame.get());
        if (received == 0) {
            const std::int64_t timestamp = frame->best_effort_timestamp;
            // A frame without a timestamp cannot be compared with the target, so it is taken as
            // the answer.
            if (timestamp == AV_NOPTS_VALUE || timestamp >= target) {
                *result = std::move(frame);
                return S_OK;
            }
            // The move needs an empty destination, or the buffers of the earlier frame would leak;
            // it leaves the source blank for the next receive.
            Ffmpeg().av_frame_unref(last.get());
            Ffmpeg().av_frame_move_ref(last.get(), frame.get());
            haveLast = true;
            continue;
        }
        if (received == AVERROR_EOF || draining)
            break;
        if (received != AVERROR(EAGAIN))
            return E_FAIL;
        const int read = Ffmpeg().av_read_frame(state.format.get(), packet.get());
        if (read < 0) {
            // The file's read callback returns this code past the deadline; other read errors
            // count as the end of the stream.
            if (read == AVERROR_EXIT)
                return E_ABORT;
            // The null packet makes the decoder hand out the frames it still holds back for
            // reordering.
            Ffmpeg().avcodec_send_packet(&decoder, nullptr);
            draining = true;
            continue;
        }
        // A damaged packet is skipped: the decoder picks up at the next one.
        if (packet->stream_index == state.videoStream)
            Ffmpeg().avcodec_send_packet(&decoder, packet.get());
        Ffmpeg().av_packet_unref(packet.get());
    }
    // The deadline also ends the loop, and it wins over a last frame already in hand.
    if (state.Expired())
        return E_ABORT;
    if (!haveLast)
        return E_FAIL;
    *result = std::move(last);
    return S_OK;
}

HRESULT ScaleFrame(const AVFrame& frame, AVRational aspect, int maxWidth, int maxHeight,
                   std::unique_ptr<Bitmap>* bitmap)
{
    if (frame.width < 1 || frame.height < 1 || frame.format < 0)
        return E_FAIL;
    std::int64_t displayWidth = frame.width;
    // Pixels need not be square: a width of 720 at an aspect of 16:15 displays as 768. An unknown
    // aspect, with a zero in it, keeps the stored width.
    if (aspect.num > 0 && aspect.den > 0)
        displayWidth = Ffmpeg().av_rescale(frame.width, aspect.num, aspect.den);
    const int width = static_cast<int>(std::clamp<std::int64_t>(displayWidth, 1, INT_MAX));
    const ImageSize size = FitWithin(width, frame.height, maxWidth, maxHeight);
    SwsContextPtr scaler(Ffmpeg().sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                                 size.width, size.height, AV_PIX_FMT_BGRA, SWS_AREA, nullptr, nullptr,
                                                 nullptr));
    if (!scaler)
        return E_FAIL;
    std::unique_ptr<Bitmap> picture;
    HRESULT hr = Bitmap::Create(size.width, size.height, PixelFormat24bppRGB, &picture);
    if (FAILED(hr))
        return hr;
    BitmapData pixels;
    hr = picture->LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &pixels);
    if (FAILED(hr))
        return hr;
    std::uint8_t* const planes[4] = {static_cast<std::uint8_t*>(pixels.Scan0), nullptr, nullptr, nullptr};
    const int strides[4] = {pixels.Stride, 0, 0, 0};
    const int rows = Ffmpeg().sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    // The lock is released before the row count is checked, so a short scale does not leave the
    // bitmap locked.
    hr = picture->UnlockBits(&pixels);
    if (FAILED(hr))
        return hr;
    if (rows != size.height)
        return E_FAIL;
    *bitmap = std::move(picture);
    return S_OK;
}

} // namespace

HRESULT MediaFile::DecodeVideoFrame(std::int64_t position, int maxWidth, int maxHeight, std::unique_ptr<Bitmap>* bitmap)
{
    if (!bitmap)
        return E_POINTER;
    if (maxWidth < 1 || maxHeight < 1)
        return E_INVALIDARG;
    if (state_->videoStream < 0)
        return E_FAIL;
    // The deadline left from the open or the previous frame may have passed already, and reads
    // would then fail at once.
    state_->StartOperation();
    AVFormatContext& format = *state_->format;
    AVStream* stream = format.streams[state_->videoStream];
    AvCodecContextPtr decoder;
    HRESULT hr = OpenDecoder(*stream->codecpar, &decoder);
    if (FAILED(hr))
        return hr;
    // Only the video's packets are read from here on.
    for (unsigned index = 0; index < format.nb_streams; ++index) {
        if (static_cast<int>(index) != state_->videoStream)
            format.streams[index]->discard = AVDISCARD_ALL;
    }
    const std::int64_t target = StreamTimestamp(*stream, position < 0 ? 0 : position);
    // Where the seek fails the frames are decoded from wherever the reader stands.
    Ffmpeg().av_seek_frame(&format, state_->videoStream, target, AVSEEK_FLAG_BACKWARD);
    AvFramePtr frame;
    hr = DecodeFrameAt(*state_, *decoder, target, &frame);
    if (FAILED(hr))
        return hr;
    return ScaleFrame(*frame, Ffmpeg().av_guess_sample_aspect_ratio(&format, stream, frame.get()), maxWidth, maxHeight,
                      bitmap);
}
