#pragma once
// Accelerated repeated moves: a held key moves one step at a time up to a threshold of
// repeats, then by growing steps; 300 ms without a step starts over.
#include "platform/com/HResult.h"

class KeyRepeatAccelerator {
public:
    // The step for one more move in direction (non-zero).
    int NextStep(int threshold, int direction);
    void Tick(DWORD elapsedMilliseconds);

    int Direction() const { return direction_; }
    int RepeatCount() const { return count_; }

private:
    int direction_ = 0;
    int count_ = 0;
    DWORD idle_ = 0;
};
