#pragma once
// Sharing a folder with the members of one group, the Linux form of granting a
// group read and write access that the folder's contents inherit: the folder and
// every folder and file below it (symbolic links are never followed nor changed)
// get the group as owner group and a POSIX ACL entry for it, read and write
// (execute on folders and on files that have it); folders also get the setgid
// bit and the same entry as a default entry, so that what is created inside later
// inherits it whatever the creator's umask. Write access for "other" is taken
// away; nothing else of the existing modes changes. `skip` (optional) names
// entries below the folder that keep their group, modes and ACL.
#include "platform/com/HResult.h"

#include <functional>
#include <string>

#include <sys/types.h>

// ERROR_SUCCESS, or the Windows error of the first failure (ERROR_FILE_NOT_FOUND
// for a missing folder, ERROR_DIRECTORY when it is no folder, ERROR_ACCESS_DENIED
// when its owner or ACL may not be changed); entries after a failure are still
// tried.
DWORD GrantGroupFolderAccess(const std::string& folder, gid_t group,
                             const std::function<bool(const std::string& name)>& skip = {});
