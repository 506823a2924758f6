#pragma once
// What the subtitle fuzz target runs on one input, shared with the test that replays
// every seed and kept finding.
#include <cstdint>
#include <span>

namespace fuzz_input {

// The input as a side-car subtitle file (SubRip, ASS/SSA or MicroDVD, as FFmpeg finds it)
// read into cues, the text shown at each cue's start, and the input as one ASS event.
// False when a cue has no text, ends before it starts, or the cues are out of time order.
bool ReadSubtitleFile(std::span<const std::uint8_t> input);

} // namespace fuzz_input
