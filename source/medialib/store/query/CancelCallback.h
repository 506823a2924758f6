#pragma once
// Asked now and then by a long Browse or Search, on the store's thread, whether to stop.
#include "platform/com/HResult.h"

class CancelCallback {
public:
    virtual ~CancelCallback() = default;
    // Non-zero stops the request.
    virtual BOOL ShouldCancel() = 0;
};

// A long Browse or Search asks after every this many rows (returned objects for
// storage listings).
inline constexpr DWORD kCancelPollRows = 100;
