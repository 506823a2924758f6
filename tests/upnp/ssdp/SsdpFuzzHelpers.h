#pragma once
// The run that the SSDP fuzz target makes of one input, shared with the test that
// replays every seed and kept finding.
#include <cstdint>
#include <span>

namespace fuzz_input {

// The input is one datagram from an admitted sender: decided as an M-SEARCH and,
// when answered, its responses formatted. True when an answer is well-formed (at
// least one response, MX within 0 to 10, each ST non-empty).
bool FeedSsdpDatagram(std::span<const std::uint8_t> input);

}
