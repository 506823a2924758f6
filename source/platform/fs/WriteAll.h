#pragma once
// Writes every byte to a descriptor, going on after partial writes and interruptions.
#include <cstddef>

// False at the first write that fails or writes nothing (errno tells why).
bool WriteAll(int descriptor, const void* bytes, std::size_t count);
