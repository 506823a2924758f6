#pragma once
// The run that the HTTP message fuzz target makes of one input, shared with the test
// that replays every seed and kept finding.
#include <cstdint>
#include <span>

namespace fuzz_input {

// The input goes to a web server on 127.0.0.1 over one connection, in pieces whose
// sizes its own bytes choose, with a handler that answers every request; then the
// client closes and reads until the server has closed too. Then the input is parsed
// as one datagram. True when the server closed the connection.
bool FeedHttpMessage(std::span<const std::uint8_t> input);

} // namespace fuzz_input
