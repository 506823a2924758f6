#pragma once
// Album and movie requests of one process go out at least one second apart: a request
// waits, holding the one lock, until 1000 ms have passed since the previous one (the
// first does not wait), so concurrent requests are serialised. Uses GetLookupClock.
#include "platform/com/HResult.h"

#include <mutex>

class RequestSpacing {
public:
    // Waits for the request's turn and stamps it.
    void Wait();

    static RequestSpacing& Process();

private:
    static constexpr ULONGLONG kIntervalMs = 1000;

    std::mutex lock_;
    bool first_ = true;
    ULONGLONG last_ = 0;
};
