#pragma once
// Whether a folder holds a visible subfolder: a real directory (a symbolic link to
// one does not count) whose name does not begin with ".". It runs for every file
// read, so the listing stops at the first such subfolder, and the answer for the
// last folder asked on the thread is kept while that folder stays unchanged.
#include <string_view>

bool HasVisibleSubfolder(std::wstring_view folder);
