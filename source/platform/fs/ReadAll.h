#pragma once
// Reads an exact number of bytes from a descriptor, going on after partial reads and
// interruptions, within a time.
#include <cstddef>

// False when the descriptor ends, fails or stays silent for `milliseconds` (-1: no
// limit) before every byte came.
bool ReadAll(int descriptor, void* bytes, std::size_t count, int milliseconds);
