#pragma once
// Random numbers in the two kinds the system uses. Random15 stands where the system
// relies on rand(): 0 to 32767, for delays and intervals that need no secrecy; one
// generator per process, seeded from the kernel, safe from any thread. FillRandom
// gives unguessable bytes (getrandom) for identifiers that peers must not predict.
#include <cstddef>

int Random15();

// False when the kernel gives no random bytes.
bool FillRandom(void* buffer, std::size_t size);
