#pragma once
// What the DVD navigation file fuzz target runs on one input, shared with the test that
// replays every seed and kept finding.
#include <cstdint>
#include <span>
#include <string>

namespace fuzz_input {

// Marks between the files of an input and between the sectors of a file.
inline constexpr char kIfoFileMark[] = "FILE";
inline constexpr char kIfoSectorMark[] = "SECT";

// Writes the input as a DVD folder: its files, split at kIfoFileMark, are "VIDEO_TS.IFO"
// then "VTS_01_0.IFO" up to "VTS_09_0.IFO"; each file's sectors are split at
// kIfoSectorMark, every sector but the last zero-padded to 2048 bytes (so small inputs
// reach far sectors). Then reads the folder's identity; what it read.
std::string ReadDvdIfoFiles(std::span<const std::uint8_t> input);

} // namespace fuzz_input
