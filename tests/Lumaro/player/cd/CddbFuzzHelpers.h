#pragma once
// What the CD database fuzz target runs on one input, shared with the test that replays
// every seed and kept finding.
#include <cstdint>
#include <span>

namespace fuzz_input {

// The input as an xmcd record and as a query answer.
void ParseCddbAnswers(std::span<const std::uint8_t> input);

} // namespace fuzz_input
