/*
 * Answers the Windows attribute query from a single stat call, converting its mode, time and size
 * to the Windows forms.
 */
#include "platform/fs/FileAttributes.h"

#include <sys/stat.h>

#include "platform/text/Utf.h"

namespace {

constexpr ULONGLONG kSecondsFrom1601To1970 = 11644473600ull;
constexpr ULONGLONG kTicksPerSecond = 10000000ull;

} // namespace

ULONGLONG FileTimeFromTimespec(const timespec& time)
{
    // One second and 250 ns after 1970 gives 116444736010000002. A negative tv_sec wraps in the
    // cast, and the addition wraps it back for times from 1601 on.
    return (static_cast<ULONGLONG>(time.tv_sec) + kSecondsFrom1601To1970) * kTicksPerSecond
        + static_cast<ULONGLONG>(time.tv_nsec) / 100;
}

BOOL GetFileAttributesExW(const wchar_t* path, GET_FILEEX_INFO_LEVELS level, void* information)
{
    if (!path || !information || level != GetFileExInfoStandard)
        return FALSE;
    struct stat status {};
    if (::stat(WideToUtf8(path).c_str(), &status) != 0)
        return FALSE;
    auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information);
    *data = WIN32_FILE_ATTRIBUTE_DATA{};
    data->dwFileAttributes = S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    data->ftLastWriteTime = FileTimeFromUInt64(FileTimeFromTimespec(status.st_mtim));
    // The size is split into two 32-bit halves: 5 GiB gives high 1 and low 1073741824.
    const auto size = static_cast<ULONGLONG>(status.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
    return TRUE;
}
