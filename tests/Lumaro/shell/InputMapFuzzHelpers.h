#pragma once
// What the input map fuzz target runs on one input, shared with the test that replays
// every seed and kept finding.
#include <cstdint>
#include <span>

namespace fuzz_input {

// Mark between the files of an input.
inline constexpr char kInputMapFileMark[] = "\nFILE\n";

// Writes the input's parts, split at kInputMapFileMark, as the program folder's
// "remote.xml", "xcardremote.xml", "streamzap.xml" and "keyboard.xml", the data folder's
// "remote.xml" of learned codes and a demo file; loads a fresh map from them, the learned
// codes and the demo messages, then looks names up as the host window does. The number
// of demo messages.
int ReadInputMaps(std::span<const std::uint8_t> input);

} // namespace fuzz_input
