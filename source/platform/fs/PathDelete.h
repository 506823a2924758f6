#pragma once
// Finding and deleting the entries a data-deletion request names. A symbolic link
// is an entry of its own: it is matched and removed as a link, never followed, so
// a deletion never reaches outside the folders it names.
#include "platform/com/HResult.h"

#include <string>
#include <vector>

// The entries that exist for a path whose last part may hold the wildcards "*"
// and "?" (matched exactly as to case): the path itself when it names an entry
// (a dangling link included), every match of a pattern in name order, or none.
std::vector<std::string> FindEntries(const std::string& pattern);

// Deletes each entry: a file or link is unlinked, a folder removed with all its
// contents (links inside removed as links). Entries that are gone already count
// as deleted. ERROR_SUCCESS, or the Windows error of the first failure; the other
// entries are still tried.
DWORD DeleteEntries(const std::vector<std::string>& paths);
