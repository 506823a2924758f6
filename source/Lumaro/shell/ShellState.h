#pragma once
// What the UI thread's start-up, host window and exit share for one run: the exit
// action the user chose and whether the quit message was posted.
#include "idl/ShutdownMethod.h"

struct ShellState {
    ShutdownMethod exitAction = smNil;
    // Set when the host window posts the quit message; set before the loop, it skips it.
    bool quitRequested = false;
};
