#pragma once
// What the skin file fuzz target runs on one input, shared with the test that replays
// every seed and kept finding.
#include <cstdint>
#include <span>

namespace fuzz_input {

// The input's first byte picks the file, the rest is its text: 'p' a page definition
// parsed into a new page of a fresh theme and built, 's' a "classes.style" read into a
// fresh theme, 'l' a language file loaded as a replacement and then as additions; any
// other byte gives nothing. All go through one engine of the process that has no
// frame window, no plug-ins and no scripts. The result of the parse or load.
long ReadSkinFile(std::span<const std::uint8_t> input);

} // namespace fuzz_input
