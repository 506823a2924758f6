/*
 * Reads the birth and last-write times with one statx call and converts the chosen one to a file
 * time.
 */
#include "platform/fs/FileCreationTime.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/fs/FileAttributes.h"
#include "platform/text/Utf.h"

BOOL GetFileCreationTime(const wchar_t* path, FILETIME* creationTime)
{
    if (!path || !creationTime)
        return FALSE;
    struct statx status {};
    if (::statx(AT_FDCWD, WideToUtf8(path).c_str(), 0, STATX_BTIME | STATX_MTIME, &status) != 0)
        return FALSE;
    // statx succeeds even without a birth time; only the returned mask tells whether stx_btime was
    // filled.
    const statx_timestamp& stamp = (status.stx_mask & STATX_BTIME) ? status.stx_btime : status.stx_mtime;
    const timespec time{static_cast<time_t>(stamp.tv_sec), static_cast<long>(stamp.tv_nsec)};
    *creationTime = FileTimeFromUInt64(FileTimeFromTimespec(time));
    return TRUE;
}
