/*
 * Forwards the media layer's log lines to the trace log as wide text, with the sink set once even
 * when several threads call.
 */
#include "common/MediaLogToTrace.h"

#include "common/TraceLog.h"
#include "platform/mediafile/MediaLog.h"
#include "platform/text/Utf.h"

#include <mutex>

namespace {

void WriteMediaLogLine(std::string_view line)
{
    GetTraceLog().Info2(L"FFmpeg: ", Utf8ToWide(line).c_str());
}

}

void RouteMediaLogToTraceLog()
{
    static std::once_flag routed;
    std::call_once(routed, [] { SetMediaLogSink(WriteMediaLogLine); });
}
