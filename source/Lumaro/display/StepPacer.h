#pragma once
// Steps at a steady period: each waits only what is left of its period after the work
// done since the step before, so that the work (drawing a large screen) does not
// stretch the steps. A step whose work took longer than the period starts at once, and
// the next is due a whole period after it (no steps in a burst to catch up); so is the
// step after a pause that something woke early.
#include "platform/com/HResult.h"

#include <functional>

class StepPacer {
public:
    using Clock = std::function<DWORD()>;
    // False when the pause was woken before its end.
    using Pause = std::function<bool(DWORD milliseconds)>;

    // The first step is due a period from now.
    StepPacer(DWORD period, Clock clock, Pause pause);
    // On the process's tick count and Sleep.
    explicit StepPacer(DWORD period);

    // Returns when the next step is due.
    void Wait();

private:
    DWORD period_;
    Clock clock_;
    Pause pause_;
    DWORD due_;
};
