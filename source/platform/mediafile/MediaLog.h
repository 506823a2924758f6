#pragma once
// FFmpeg's own messages: they never reach standard error. Warnings and worse go,
// one whole line at a time without its line end, to the sink that the program
// installs; without a sink they are dropped. Quieter levels are always dropped.
#include <string_view>

struct FfmpegApi;

using MediaLogSink = void (*)(std::string_view line);

// Takes FFmpeg's log over; the loader of FFmpeg calls it once.
void RouteMediaLog(const FfmpegApi& ffmpeg);
// Sends a line of this layer's own to the sink.
void SendToMediaLog(std::string_view line);
// Installs the sink (null drops the lines). It may be called from any thread.
void SetMediaLogSink(MediaLogSink sink);
