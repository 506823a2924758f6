/*
 * Keeps one atomic flag, so threads can set and read it without locking.
 */
#include "platform/dshow/installed/XcardDisplayFlag.h"

#include <atomic>

namespace {
std::atomic<bool> xcardDisplayActive{false};
}

void SetXcardDisplayActive()
{
    xcardDisplayActive = true;
}

bool IsXcardDisplayActive()
{
    return xcardDisplayActive;
}
