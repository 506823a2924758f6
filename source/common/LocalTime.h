#pragma once
// Local time and file existence for the image cache, thumbnails and usage rows.
#include "platform/com/Date.h"
#include "platform/com/HResult.h"

#include <string_view>

// The current local time (UTC shifted by the local offset, so TZ is honoured) as
// a file time: 100-nanosecond units since 1 January 1601.
ULONGLONG GetLocalFileTime();

// The same local time as an automation date: days since 30 December 1899 with the
// time of day as the fraction.
DATE GetLocalVariantTime();

// Nonzero when the path names an existing file or folder; a symbolic link is
// followed, so a dangling one gives 0.
BOOL FileExists(std::wstring_view path);
