#pragma once
// What the ".x" model fuzz target runs on one input, shared with the test that replays
// every seed and kept finding.
#include <cstdint>
#include <span>

namespace fuzz_input {

// The input as a whole ".x" file when it starts with the header's "xof " (text, binary or
// compressed), else as the text after a header. False when a model it accepts
// has an index past its vertices, a triangle without its material entry or a material
// entry past its materials.
bool ReadXFile(std::span<const std::uint8_t> input);

} // namespace fuzz_input
