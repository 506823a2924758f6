#pragma once
// The main engine's first frames after the start-up screen handed the screen over, for
// the start's trace: the first frame shown, and the first complete one, which is the
// last frame that changed before a tick in which nothing did (the page's show
// transition is over and its pictures are in). Only on the interface thread.
#include "platform/com/HResult.h"

class FirstFrameLog {
public:
    // After each frame of the main engine is shown, with whether its tick changed the
    // picture.
    void FrameShown(bool changed);

private:
    bool shown_ = false;
    bool complete_ = false;
    LONG lastChange_ = 0;
};
