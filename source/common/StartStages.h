#pragma once
// The program's start, stage by stage: one trace line per stage with the milliseconds
// since the process started ("I:... Start stage: theme loaded, 412"), so that a log
// tells where a slow start spent its time and the start-up bench can read the stages.
#include "platform/com/HResult.h"

// Milliseconds since the kernel started this process (to its 10 ms clock tick).
LONG MillisecondsSinceProcessStart();

// Logs the stage at the given time, or now.
void LogStartStage(const wchar_t* stage);
void LogStartStage(const wchar_t* stage, LONG milliseconds);
