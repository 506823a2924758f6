/*
 * Removes a file or a whole folder tree from disk, and checks the folders on the way to a path for
 * symbolic links, using UTF-8 forms of the wide paths.
 */
#include "medialib/store/edits/FileRemoval.h"

#include "medialib/store/paths/FolderPath.h"
#include "platform/text/Utf.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*)
{
    // FTW_DP marks a folder whose contents were already visited. A non-zero return stops the walk,
    // leaving the rest on disk.
    return (type == FTW_DP ? rmdir(path) : unlink(path)) == 0 ? 0 : -1;
}

}

HRESULT RemoveFileOrFolder(std::wstring_view path)
{
    const std::string path8 = WideToUtf8(path);
    struct stat status {};
    // lstat does not follow a link, so a link to a folder is unlinked below, not walked.
    if (lstat(path8.c_str(), &status) != 0)
        return E_FAIL;
    if (!S_ISDIR(status.st_mode))
        return unlink(path8.c_str()) == 0 ? S_OK : E_FAIL;
    // Depth first and physical: children go before their folder, and a link is
    // removed as a link.
    return nftw(path8.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) == 0 ? S_OK : E_FAIL;
}

bool PassesThroughLink(std::wstring_view folder, std::wstring_view path)
{
    const std::wstring prefix = FolderPrefix(folder);
    if (!path.starts_with(prefix))
        return true;
    // Each further slash ends one component to examine: for b/c/d after the prefix, b and b/c are
    // checked and d is not.
    size_t end = path.find(L'/', prefix.size());
    while (end != std::wstring_view::npos) {
        struct stat status {};
        if (lstat(WideToUtf8(path.substr(0, end)).c_str(), &status) != 0 || S_ISLNK(status.st_mode))
            return true;
        end = path.find(L'/', end + 1);
    }
    return false;
}
