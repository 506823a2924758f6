#pragma once
// What the UI thread's start-up, host window and exit share for one run: the exit
// action the user chose, whether the quit message was posted and whether the display
// went away under the run.
#include "idl/ShutdownMethod.h"

struct ShellState {
    ShutdownMethod exitAction = smNil;
    // Set when the host window posts the quit message; set before the loop, it skips it.
    bool quitRequested = false;
    // Set when the display was lost: the run ends as on a confirmed close, without
    // anything that needs the display, and with a failure status.
    bool displayLost = false;
};
