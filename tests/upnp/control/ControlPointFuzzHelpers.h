#pragma once
// The run that the control point fuzz target makes of one input, shared with the test
// that replays every seed and kept finding. The first byte chooses the feed: 0 an
// SSDP datagram through the datagram reader into the discovery sink, 1 a device
// description into ProcessDescription, 2 a service description into ParseScpd (the
// byte is taken modulo 3). A fresh control point without SSDP serves each input.
#include <cstdint>
#include <span>

namespace fuzz_input {

// True when the device table stayed consistent: every entry names a live record or
// is empty.
bool FeedControlPoint(std::span<const std::uint8_t> input);

} // namespace fuzz_input
