#pragma once
// The resampler's reduction counts and area-filter tables, in 8.8 fixed point.
#include <cstdint>
#include <vector>

// Three source pixels for one destination column or row: the byte offset of the first
// (columns: index × 4; rows: index × stride) and each tap's weight once per channel.
// The weights of an entry sum to 256, except where the last source pixels shift the
// taps left.
struct ResampleTap {
    std::int32_t offset;
    std::uint16_t weights[3][4];
};

// How many times the source size halves (integer division) while the half is still at
// least the destination size.
int ReductionCount(int sourceSize, int destinationSize);

// One entry per destination index for the scale sourceSize / destinationSize; sourceSize
// must be at least 3. step is the byte distance between neighbouring source pixels.
void BuildResampleTaps(int sourceSize, int destinationSize, int step, std::vector<ResampleTap>* taps);
