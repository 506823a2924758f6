#pragma once
// The run that the "/media" request fuzz target makes of one input, shared with the test
// that replays every seed and kept finding.
#include <cstdint>
#include <span>

namespace fuzz_input {

// The first 8 bytes are the resource size (lowest byte first); the rest is a raw request
// read by the web server's parser, and the streaming decision is taken over it. True when
// the decision keeps its bounds: ranges only for an answer with a body, each inside the
// resource, at most 16 of them, their lengths adding up to the total.
bool DecideMediaRequestOf(std::span<const std::uint8_t> input);

} // namespace fuzz_input
