#pragma once
// What an HTTP caller hands in to stop a transfer and to watch it.
#include "platform/com/HResult.h"

// Asked before every step and at least every 50 ms while the transfer waits.
struct CancelCheck {
    virtual ~CancelCheck() = default;
    // Nonzero when the transfer must stop.
    virtual BOOL ShouldStop() = 0;
};

struct ProgressCallback {
    virtual ~ProgressCallback() = default;
    // A percentage from 1 to 100.
    virtual void OnProgress(LONG percent) = 0;
};
