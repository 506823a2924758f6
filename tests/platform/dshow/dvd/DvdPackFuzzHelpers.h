#pragma once
// What the DVD pack fuzz target runs on one input, shared with the test that replays
// every seed and kept finding.
#include <cstdint>
#include <span>

namespace fuzz_input {

// The input's first 2048 bytes (or all of a shorter input) as a video-object pack, then
// its last 9 bytes as a 90 kHz time and a frame rate through the time-code
// conversions both ways. False when a payload lies outside the pack or a time code read
// back is later than its time or more than a frame earlier.
bool SplitDvdPack(std::span<const std::uint8_t> input);

} // namespace fuzz_input
