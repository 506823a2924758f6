#pragma once
// A whole file copied into a read-only memory stream, positioned at its start.
#include "platform/com/Stream.h"

#include <string>

// The file's failure (or that of the copy) when it cannot be read; the stream is then
// left null.
HRESULT ReadFileToMemoryStream(const std::wstring& path, IStream** stream);
