/*
 * Expands a path or name pattern into the entries it stands for, and removes a list of entries.
 * DeleteEntries expands no patterns itself, so they go through FindEntries first.
 */
#include "platform/fs/PathDelete.h"

#include "platform/kernel/LastError.h"

#include <algorithm>
#include <filesystem>

#include <fnmatch.h>

namespace {

namespace fs = std::filesystem;

bool HasWildcard(const std::string& text)
{
    return text.find_first_of("*?") != std::string::npos;
}

}

std::vector<std::string> FindEntries(const std::string& pattern)
{
    const fs::path path(pattern);
    const std::string name = path.filename().string();
    std::error_code error;
    if (!HasWildcard(name)) {
        // Only a definite "not found" gives an empty result; a path that cannot be examined is
        // still returned, so that deleting it can report the error.
        if (fs::symlink_status(path, error).type() == fs::file_type::not_found)
            return {};
        return {pattern};
    }
    std::vector<std::string> found;
    // The "." serves the listing alone: "*.log" gives "a.log", not "./a.log".
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (fnmatch(name.c_str(), entry.path().filename().c_str(), 0) == 0)
            found.push_back((path.parent_path() / entry.path().filename()).string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

DWORD DeleteEntries(const std::vector<std::string>& paths)
{
    DWORD first = ERROR_SUCCESS;
    for (const std::string& path : paths) {
        std::error_code error;
        // remove_all removes a link itself and never descends through one.
        fs::remove_all(path, error);
        if (error && first == ERROR_SUCCESS)
            first = Win32ErrorFromErrno(error.value());
    }
    return first;
}
