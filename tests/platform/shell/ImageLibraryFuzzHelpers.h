#pragma once
// The run that the image library fuzz target makes of one input, shared with the test
// that replays every seed and kept finding.
#include <cstdint>
#include <span>

namespace fuzz_input {

// The input is a whole "images.dll": its resources of both types are looked up by a few
// names. True when every resource found lies within the input.
bool FeedImageLibrary(std::span<const std::uint8_t> input);

} // namespace fuzz_input
