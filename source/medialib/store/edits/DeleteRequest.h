#pragma once
// What MediaStore::DeleteSubtree is asked to delete, and how.
#include "platform/com/HResult.h"

#include <cstdint>

class ProgressSink;

struct DeleteRequest {
    // -1: nothing to do.
    std::int64_t objectId = -1;
    // Add the object's own resource paths to the blacklist first.
    BOOL blacklistFiles = FALSE;
    // Delete only what lies below the object.
    BOOL keepObject = FALSE;
    // Set to TRUE when the object's own rows are deleted; may be null.
    BOOL* deleted = nullptr;
    // With a callback, a non-zero total and a counter, each deleted object counts one
    // and the callback hears counter / total.
    DWORD progressTotal = 0;
    DWORD* progressCounter = nullptr;
    ProgressSink* progress = nullptr;
};
