#pragma once
// FFmpeg's libraries, loaded when the first media file is opened rather than at
// program start: most of our processes never open one, and FFmpeg brings a hundred
// libraries of codecs with it whose loading would cost every process start.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/com/HResult.h"

#define LUMARO_FFMPEG_FUNCTIONS(X)                                                                                     \
    X(av_channel_layout_from_mask)                                                                                     \
    X(av_channel_layout_default)                                                                                       \
    X(av_channel_layout_uninit)                                                                                        \
    X(av_demuxer_iterate)                                                                                              \
    X(av_dict_free)                                                                                                    \
    X(av_dict_get)                                                                                                     \
    X(av_dict_set)                                                                                                     \
    X(av_find_best_stream)                                                                                             \
    X(av_frame_alloc)                                                                                                  \
    X(av_frame_free)                                                                                                   \
    X(av_frame_move_ref)                                                                                               \
    X(av_frame_unref)                                                                                                  \
    X(av_free)                                                                                                         \
    X(av_freep)                                                                                                        \
    X(av_get_bytes_per_sample)                                                                                         \
    X(av_guess_sample_aspect_ratio)                                                                                    \
    X(av_log_format_line2)                                                                                             \
    X(av_log_set_callback)                                                                                             \
    X(av_malloc)                                                                                                       \
    X(av_match_ext)                                                                                                    \
    X(av_packet_alloc)                                                                                                 \
    X(av_packet_free)                                                                                                  \
    X(av_packet_unref)                                                                                                 \
    X(av_parser_close)                                                                                                 \
    X(av_parser_init)                                                                                                  \
    X(av_parser_parse2)                                                                                                \
    X(av_probe_input_buffer2)                                                                                          \
    X(av_probe_input_format3)                                                                                          \
    X(av_read_frame)                                                                                                   \
    X(av_rescale)                                                                                                      \
    X(av_rescale_q)                                                                                                    \
    X(av_seek_frame)                                                                                                   \
    X(avcodec_alloc_context3)                                                                                          \
    X(avcodec_decode_subtitle2)                                                                                        \
    X(avcodec_descriptor_get)                                                                                          \
    X(avcodec_find_decoder)                                                                                            \
    X(avcodec_flush_buffers)                                                                                           \
    X(avcodec_free_context)                                                                                            \
    X(avcodec_open2)                                                                                                   \
    X(avcodec_parameters_to_context)                                                                                   \
    X(avcodec_receive_frame)                                                                                           \
    X(avcodec_send_packet)                                                                                             \
    X(avformat_alloc_context)                                                                                          \
    X(avformat_close_input)                                                                                            \
    X(avformat_find_stream_info)                                                                                       \
    X(avformat_open_input)                                                                                             \
    X(avio_alloc_context)                                                                                              \
    X(avio_context_free)                                                                                               \
    X(avio_read)                                                                                                       \
    X(avio_seek)                                                                                                       \
    X(avsubtitle_free)                                                                                                 \
    X(swr_alloc_set_opts2)                                                                                             \
    X(swr_convert)                                                                                                     \
    X(swr_free)                                                                                                        \
    X(swr_get_out_samples)                                                                                             \
    X(swr_init)                                                                                                        \
    X(sws_freeContext)                                                                                                 \
    X(sws_getContext)                                                                                                  \
    X(sws_scale)

// The FFmpeg functions this layer calls, each under its own name.
struct FfmpegApi {
#define LUMARO_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    LUMARO_FFMPEG_FUNCTIONS(LUMARO_FFMPEG_POINTER)
#undef LUMARO_FFMPEG_POINTER
};

// Loads the libraries of the FFmpeg version this layer was built against and routes
// FFmpeg's log to ours; they then stay loaded as long as the process runs (the playback
// graph's objects live on their own terms). S_OK when every function was found; else
// HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), at every call, with the loader's message
// sent once to the media log.
HRESULT LoadFfmpeg();

// The functions; only after LoadFfmpeg succeeded or while an FfmpegHold holds them.
const FfmpegApi& Ffmpeg();

// A hold on FFmpeg for what one reader keeps of it: while any hold is taken, FFmpeg
// stays loaded. The hold ends with the object.
class FfmpegHold {
public:
    FfmpegHold() = default;
    ~FfmpegHold();
    FfmpegHold(const FfmpegHold&) = delete;
    FfmpegHold& operator=(const FfmpegHold&) = delete;

    // Loads FFmpeg when it is not loaded, and holds it when it is: what LoadFfmpeg
    // answers. Taking a taken hold again changes nothing.
    HRESULT Take();

private:
    void Drop();

    bool taken_ = false;
};

// Unloads FFmpeg when no hold is taken and LoadFfmpeg never loaded it for good, so a
// process that only reads files gives its libraries back while it waits for work; the
// next hold loads them again. True when FFmpeg was unloaded.
bool ReleaseUnusedFfmpeg();
