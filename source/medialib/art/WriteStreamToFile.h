#pragma once
// Writing a whole stream to a file so that no reader ever sees it half written.
#include <string_view>

#include "platform/com/HResult.h"
#include "platform/com/Stream.h"

// Copies the stream from its start into a new hidden file beside the target and
// renames that over the target once complete, so a failed write (disk full, size
// limit, read-only folder) leaves the target as it was and no temporary file behind.
// Without overwrite an existing target is kept and counts as success. After a failure
// errno tells why (0 when the stream could not be read).
bool WriteStreamToFile(IStream* stream, std::wstring_view target, bool overwrite);
