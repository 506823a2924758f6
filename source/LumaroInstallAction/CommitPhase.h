#pragma once
// "/Commit": shares the data folder with the system's group, upgrades an old
// library database, restarts the file change monitor on the new program and
// checks the script engine.
#include "LumaroInstallAction/InstallContext.h"
#include "platform/com/HResult.h"

#include <string>

// Shares `folder` with the data group (FolderAccess.h), leaving the machine hive
// as its owner made it. A Windows error; ERROR_INVALID_PARAMETER for an empty
// folder name or when the group does not exist.
DWORD GrantFolderAccess(const std::wstring& folder);

void RunCommitPhase(const InstallContext& context);
