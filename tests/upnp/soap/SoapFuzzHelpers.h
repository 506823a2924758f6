#pragma once
// The run that the SOAP response fuzz target makes of one input, shared with the test
// that replays every seed and kept finding.
#include <cstdint>
#include <span>

namespace fuzz_input {

// The input's first byte chooses the piece sizes (1 to 1,400 bytes); the rest is fed as
// a Browse response body, piece by piece, to a Browse action with a recording sink. True
// when exactly one outcome (Deliver or Fail) reached the sink and the action was
// destroyed.
bool FeedSoapResponse(std::span<const std::uint8_t> input);

} // namespace fuzz_input
