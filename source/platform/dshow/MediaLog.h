#pragma once
// FFmpeg's own messages: they never reach standard error. Warnings and worse go,
// one whole line at a time without its line end, to the sink that the program
// installs; without a sink they are dropped. Quieter levels are always dropped.
#include <string_view>

using MediaLogSink = void (*)(std::string_view line);

// Takes FFmpeg's log over; every opener of this layer calls it, later calls do nothing.
void RouteMediaLog();
// Installs the sink (null drops the lines). It may be called from any thread.
void SetMediaLogSink(MediaLogSink sink);
