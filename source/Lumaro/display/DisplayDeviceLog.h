#pragma once
// The display devices in the trace log, written when the display runs out of memory so
// the log tells which card failed: one line per device, "description: total, free" in
// whole megabytes. The devices are listed afresh each time under a process-wide lock,
// since the failure may be reported from the start-up thread as well as the UI thread.
#include "common/TraceLog.h"

#include <string>

// drmFolder is where the cards are listed (tests give their own). No devices, no lines.
void LogDisplayDevices(ITraceLog& log, const std::string& drmFolder = "/sys/class/drm");
