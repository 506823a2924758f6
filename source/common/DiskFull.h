#pragma once
// Running out of disk space. SQLite's SQLITE_FULL and the errno values ENOSPC and
// EDQUOT all become one result, kDiskFull (ERROR_DISK_FULL as an HRESULT). The
// failures of the databases and of the folder art files are also counted where they
// are mapped, so that a caller whose callees keep their errors to themselves (a
// thumbnail that could not be stored while its file was read) can still tell that a
// step lost work to a full disk and must be tried again: it compares the count before
// and after (DiskFullWatch).
#include "platform/com/HResult.h"
#include "platform/kernel/LastError.h"

#include <cstdint>

inline constexpr HRESULT kDiskFull = HRESULT_FROM_WIN32(ERROR_DISK_FULL);

// ENOSPC or EDQUOT.
bool IsDiskFullErrno(int error);

// Counts one failure for want of space; returns kDiskFull.
HRESULT NoteDiskFull();

// The failures for want of space counted so far in this process.
std::uint64_t DiskFullCount();

// Whether a failure for want of space was counted since the watch was made.
class DiskFullWatch {
public:
    bool Seen() const { return DiskFullCount() != start_; }

private:
    std::uint64_t start_ = DiskFullCount();
};
