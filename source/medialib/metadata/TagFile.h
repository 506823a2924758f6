#pragma once
// The open that every tag reader uses.
#include <cstdint>
#include <string_view>

#include "platform/com/UniqueFd.h"

// Opens a media file read-only, following symbolic links, never inherited by a
// program started later. A file that another process is still writing is closed
// again, sets *busy to 1 and fails, so that the caller tries it later; any other
// failure (also a path that is no regular file) leaves *busy alone. With size, an
// opened file's size in bytes is stored there.
UniqueFd OpenTagFile(std::wstring_view path, int* busy, std::int64_t* size = nullptr);
