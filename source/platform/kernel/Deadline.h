#pragma once
// The end of a wait on the monotonic clock.
#include "platform/com/HResult.h"

#include <ctime>

class Deadline {
public:
    explicit Deadline(DWORD milliseconds);

    bool IsInfinite() const { return infinite_; }
    bool IsImmediate() const { return immediate_; }
    bool HasPassed() const;
    // Absolute CLOCK_MONOTONIC time; meaningless when infinite.
    const timespec& When() const { return when_; }
    // For poll: -1 when infinite, else the milliseconds left, rounded up.
    int RemainingMilliseconds() const;

private:
    bool infinite_;
    bool immediate_;
    timespec when_{};
};

timespec MonotonicNow();
