#pragma once
// What the scanner finds on disk at an entry's path. A folder is a real folder, never
// a symbolic link to one (walks never follow those); a file is a regular file or a
// link to one; anything else (a FIFO, a socket, a device, a link to a folder) is
// Other and the entry does nothing with it.
//
// A path is Gone only when it certainly is: stat (following a link) fails with ENOENT
// or ENOTDIR while the scan folder that holds it is an existing folder, so an
// unmounted share, a permission error, an I/O error or a link loop never deletes the
// user's objects. Such failures are Unreadable, with their HRESULT.
#include "platform/com/HResult.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

enum class PathKind { Folder, File, Other, Gone, Unreadable };

struct PathStatus {
    PathKind kind = PathKind::Unreadable;
    // The target's last write, for a file or folder.
    timespec lastWrite{};
    // Why an Unreadable path could not be read.
    HRESULT error = S_OK;
    // The target's size in bytes, for a file.
    std::uint64_t size = 0;
};

// scanFolder is the scan folder that holds the path; empty when none does, and then
// a missing path is Gone.
PathStatus ReadPathStatus(std::wstring_view path, std::wstring_view scanFolder);

// A name beginning with "." is hidden; the system and temporary marks have no
// counterpart here.
bool IsHiddenPath(std::wstring_view path);
