#pragma once
// Copying and moving one file with progress and cancellation: what CopyFileEx and
// MoveFileWithProgress do for the local copy and move actions.
//
// The copy reads and writes blocks of 1 MiB and calls the progress routine after each;
// it keeps the source's modification time and mode (the scanner compares write times)
// and replaces an existing destination. A move renames, replacing the destination;
// across file systems it copies (with progress), flushes the copy to the disk, then
// removes the source.
//
// Both return FALSE on failure with the Windows error number as the thread's last
// error: ERROR_REQUEST_ABORTED when the routine answered PROGRESS_CANCEL (the partial
// destination is removed and the source stays as it was); a missing file
// ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND when a folder of its path is missing;
// ERROR_ACCESS_DENIED, ERROR_DISK_FULL, ERROR_DIRECTORY for a path through a file,
// ERROR_SHARING_VIOLATION for a copy onto the source itself; ERROR_GEN_FAILURE for
// anything else.
#include "platform/com/HResult.h"
#include "platform/kernel/LastError.h"

#include <functional>
#include <string_view>

inline constexpr DWORD PROGRESS_CONTINUE = 0;
inline constexpr DWORD PROGRESS_CANCEL = 1;
inline constexpr DWORD ERROR_REQUEST_ABORTED = 1235;

// Bytes written so far and the source's size.
using CopyProgressRoutine = std::function<DWORD(ULONGLONG transferred, ULONGLONG total)>;

BOOL CopyFileEx(std::wstring_view source, std::wstring_view destination, const CopyProgressRoutine& progress);
BOOL MoveFileWithProgress(std::wstring_view source, std::wstring_view destination, const CopyProgressRoutine& progress);
