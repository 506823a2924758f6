#pragma once
// The creation time of a file as a UTC file time.
#include "platform/com/Date.h"
#include "platform/com/HResult.h"

// The birth time where the file system keeps one, otherwise the last-write time.
// Symbolic links are followed. FALSE when the path cannot be read.
BOOL GetFileCreationTime(const wchar_t* path, FILETIME* creationTime);
