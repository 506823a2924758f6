#pragma once
// Random numbers where the system relies on rand(): 0 to 32767, for delays and
// intervals that need no secrecy; one generator per process, seeded from the kernel,
// safe from any thread. Unguessable identifiers take their bytes from FillRandom
// (platform/com/Guid.h) instead.

int Random15();

// Random15() × range / 32768 in 64-bit arithmetic: 0 to range − 1 for a positive range,
// without overflow for large ranges.
int ScaledRandom15(int range);

// Restarts the generator from a fixed seed, so that tests can expect a fixed sequence.
void SeedRandom15(unsigned int seed);
