#pragma once
// The attributes of a file or folder as the Windows call reports them: the last
// write time as a UTC file time and the 64-bit size. Symbolic links are followed.
#include <ctime>

#include "platform/com/Date.h"
#include "platform/com/HResult.h"

constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0 };

struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};

// Fills the record (the creation and access times stay 0) and returns TRUE, or
// FALSE when the path cannot be read.
BOOL GetFileAttributesExW(const wchar_t* path, GET_FILEEX_INFO_LEVELS level, void* information);

// A UTC time as a file time: seconds + 11644473600, times 10^7, plus the
// nanoseconds / 100, truncated.
ULONGLONG FileTimeFromTimespec(const timespec& time);

inline ULONGLONG FileTimeToUInt64(const FILETIME& time)
{
    return (ULONGLONG{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

inline FILETIME FileTimeFromUInt64(ULONGLONG value)
{
    return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}
