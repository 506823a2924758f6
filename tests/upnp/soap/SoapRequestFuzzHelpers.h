#pragma once
// The run that the SOAP request fuzz target makes of one input, shared with the test
// that replays every seed and kept finding.
#include <cstdint>
#include <span>

namespace fuzz_input {

// The first byte picks the action row (1 to 19); the rest is a SOAP body parsed into that
// action's in-arguments. True when the parse came back (success or a refusal).
bool ParseSoapRequest(std::span<const std::uint8_t> input);

} // namespace fuzz_input
