/*
 * Gathers FFmpeg's log pieces into lines and passes them to one process-wide sink. RouteMediaLog
 * installs the callback, which collects text per thread, so pieces from parallel threads do not
 * mix, and hands the result to SendToMediaLog.
 */
#include "platform/mediafile/MediaLog.h"

#include <atomic>
#include <cstdarg>
#include <string>

#include "platform/mediafile/FfmpegLibrary.h"

namespace {

constexpr size_t kLineLimit = 1024;

std::atomic<MediaLogSink> installedSink{nullptr};

void ForwardLine(void* object, int level, const char* format, va_list arguments)
{
    if (level > AV_LOG_WARNING)
        return;
    // FFmpeg sends a line in pieces; a piece that ends without a line end waits for the rest.
    thread_local std::string pending;
    // Kept between calls because FFmpeg records in it whether the next piece starts a line and
    // needs a prefix.
    thread_local int printPrefix = 1;
    char piece[kLineLimit];
    Ffmpeg().av_log_format_line2(object, level, format, arguments, piece, sizeof piece, &printPrefix);
    pending += piece;
    if (pending.empty() || (pending.back() != '\n' && pending.size() < kLineLimit))
        return;
    while (!pending.empty() && (pending.back() == '\n' || pending.back() == '\r'))
        pending.pop_back();
    if (!pending.empty())
        SendToMediaLog(pending);
    pending.clear();
}

} // namespace

void RouteMediaLog(const FfmpegApi& ffmpeg)
{
    ffmpeg.av_log_set_callback(ForwardLine);
}

void SendToMediaLog(std::string_view line)
{
    // One load serves both the test and the call, so a sink cleared in between cannot cause a null
    // call.
    if (const MediaLogSink sink = installedSink.load())
        sink(line);
}

void SetMediaLogSink(MediaLogSink sink)
{
    installedSink.store(sink);
}
