#pragma once
// The run that the NOTIFY fuzz target makes of one input, shared with the test that
// replays every seed and kept finding: the bytes are a NOTIFY body, decoded once for a
// ContentDirectory record, whose events go through an unattached ContentDirectoryProxy
// to a recording receiver, and once for a recorder-service record, to a recording sink.
#include <cstdint>
#include <span>

namespace fuzz_input {

void FeedGenaNotify(std::span<const std::uint8_t> input);

} // namespace fuzz_input
