#pragma once
// Milliseconds on the monotonic clock.
#include "platform/com/HResult.h"

void Sleep(DWORD milliseconds);
// Wraps after 49.7 days: compare unsigned differences.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
