#pragma once
// What the fuzz targets of the Xcard path run on one input, shared with the test that
// replays every seed and kept finding.
#include <cstdint>
#include <span>

namespace fuzz_input {

// The start-code scan of a first MPEG-4 video chunk, and the layer and plane header
// parsers on the bare input.
void ScanMpeg4Headers(std::span<const std::uint8_t> input);

// The PES scanner with the payload parsers on every packet found, then the first- and
// last-stamp scans and the parameter read over the input as a file.
void ScanProgramStream(std::span<const std::uint8_t> input);

} // namespace fuzz_input
