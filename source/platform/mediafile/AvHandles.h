/*
 * Ties FFmpeg objects to unique_ptr through deleters that call the loaded function table. Ffmpeg()
 * must therefore still be loaded when an owner is destroyed: an unload clears those function
 * pointers.
 */
#pragma once
// Owners of FFmpeg's objects, each released the way FFmpeg asks.
#include <memory>

#include "platform/mediafile/FfmpegLibrary.h"

struct AvIoContextFree {
    void operator()(AVIOContext* context) const
    {
        // avio_context_free leaves the I/O buffer alone, so it is freed first, while the context
        // can still be read. It is taken from the context because FFmpeg may have replaced the one
        // given at creation.
        Ffmpeg().av_freep(&context->buffer);
        Ffmpeg().avio_context_free(&context);
    }
};
struct AvFormatClose {
    void operator()(AVFormatContext* context) const { Ffmpeg().avformat_close_input(&context); }
};
struct AvCodecContextFree {
    void operator()(AVCodecContext* context) const { Ffmpeg().avcodec_free_context(&context); }
};
struct AvPacketFree {
    void operator()(AVPacket* packet) const { Ffmpeg().av_packet_free(&packet); }
};
struct AvFrameFree {
    void operator()(AVFrame* frame) const { Ffmpeg().av_frame_free(&frame); }
};
struct SwsContextFree {
    void operator()(SwsContext* context) const { Ffmpeg().sws_freeContext(context); }
};

using AvIoContextPtr = std::unique_ptr<AVIOContext, AvIoContextFree>;
using AvFormatContextPtr = std::unique_ptr<AVFormatContext, AvFormatClose>;
using AvCodecContextPtr = std::unique_ptr<AVCodecContext, AvCodecContextFree>;
using AvPacketPtr = std::unique_ptr<AVPacket, AvPacketFree>;
using AvFramePtr = std::unique_ptr<AVFrame, AvFrameFree>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextFree>;
