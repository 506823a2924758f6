#pragma once
// One round of a thread that runs an sd-bus connection: everything the bus has is
// processed, then the thread waits until the bus has work again (its descriptor or its
// timeout) or the wake descriptor becomes readable.
struct sd_bus;

enum class BusPollResult {
    // The bus has work, or its timeout came.
    Ready,
    // The wake descriptor is readable; it is left to the caller to read.
    Woken,
    // Processing or the wait failed: the connection is gone.
    Failed,
};

BusPollResult ProcessAndWait(sd_bus* bus, int wake);
