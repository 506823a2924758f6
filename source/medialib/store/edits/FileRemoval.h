#pragma once
// Deleting a file or a folder tree from disk for the store, and the test that a path
// below a folder reaches its target without passing through a symbolic link.
#include "platform/com/HResult.h"

#include <string_view>

// A file (or a symbolic link) is unlinked; a folder is removed with everything in it,
// never following a symbolic link: a link inside it is removed, its target stays.
// E_FAIL when anything could not be removed.
HRESULT RemoveFileOrFolder(std::wstring_view path);

// True when a component of path after folder, other than the last, is a symbolic
// link or cannot be examined. path must lie below folder.
bool PassesThroughLink(std::wstring_view folder, std::wstring_view path);
