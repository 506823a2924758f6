#pragma once
// What the CD table of contents fuzz target runs on one input, shared with the test that
// replays every seed and kept finding.
#include <cstdint>
#include <span>

namespace fuzz_input {

// The input as a READ TOC reply (cut or zero-padded to its 804 bytes), checked in MSF
// and in block-address form; a reply that passes is walked as the players walk it, every
// track's length in frames up to the lead-out. False when a passed MSF reply gives a
// track of no length.
bool CheckCdToc(std::span<const std::uint8_t> input);

} // namespace fuzz_input
