/*
 * Turns repeated steps in one direction into larger ones, starting over when the direction changes
 * or ticks add up to more than 300 milliseconds without a step.
 */
#include "LumaroControls/items/KeyRepeatAccelerator.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<int, 6> kSteps = {2, 2, 5, 5, 5, 10};
constexpr DWORD kIdleMilliseconds = 300;

}

int KeyRepeatAccelerator::NextStep(int threshold, int direction)
{
    idle_ = 0;
    // Threshold 3 gives 1, 1, 1, 2, 2, 5, 5, 5, 10; capping the count at 9 keeps the table index
    // at 5, so 10 repeats.
    count_ = direction == direction_ ? std::min(count_ + 1, threshold + static_cast<int>(kSteps.size())) : 1;
    direction_ = direction;
    if (count_ <= threshold)
        return 1;
    return kSteps[static_cast<std::size_t>(count_ - threshold - 1)];
}

void KeyRepeatAccelerator::Tick(DWORD elapsedMilliseconds)
{
    if (direction_ == 0) {
        idle_ = 0;
        return;
    }
    idle_ += elapsedMilliseconds;
    if (idle_ > kIdleMilliseconds) {
        direction_ = 0;
        count_ = 0;
        idle_ = 0;
    }
}
