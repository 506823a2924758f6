#pragma once
// The progress mark that a queue entry keeps for the file it is at (its Count). The mark
// is written before a file is handed on, so that a restarted scanner knows where it was:
// - 0: not handed on;
// - 1: handed on once and not known to have finished: the scanner was killed or
//   crashed during it. A restart hands it on once more;
// - 2: finished, or handed on twice without finishing. A restart skips it, so a file that
//   brings the scanner down is tried twice, never at every start.
#include "platform/com/HResult.h"

constexpr LONG kHandOnStarted = 1;
constexpr LONG kHandOnSettled = 2;
