#pragma once
// What a walk of a watched tree finds, for folders whose changes no kernel event reports
// (network shares, changed by other machines): every entry below the root with its kind,
// size and modification time, and the change records that turn one walk into the next.
// The walk enters what the directory watch enters: real directories on the root's device,
// neither hidden nor the skipped folder; links are listed, never followed.
#include "platform/com/HResult.h"
#include "platform/fs/NotifyRecords.h"

#include <ctime>
#include <map>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

struct TreeEntryState {
    bool folder = false;
    off_t size = 0;
    timespec modified{};
};

using TreeSnapshot = std::map<std::string, TreeEntryState>;

// False when the root itself cannot be listed (gone, or its share is down).
bool SnapshotTree(const std::string& root, dev_t device, const std::string& skipped, TreeSnapshot* snapshot);

// The records, as the directory watch gives them (FILE_ACTION_ADDED, _REMOVED, _MODIFIED
// with the entry's path), that lead from `before` to `after`: removals deepest first, then
// additions with a folder before what it holds; a file whose size or time changed is
// modified, an entry that became a folder or a file is removed and added.
std::vector<std::pair<DWORD, std::string>> SnapshotChanges(const TreeSnapshot& before, const TreeSnapshot& after);
