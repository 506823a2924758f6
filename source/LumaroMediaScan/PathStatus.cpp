/*
 * Reads the entry with lstat, follows it with stat only if it is a link, and turns the outcome
 * into a PathStatus. A missing path is reported as Gone only after the scan folder has been
 * checked; other failures keep their error as an HRESULT.
 */
#include "LumaroMediaScan/PathStatus.h"

#include "platform/kernel/LastError.h"
#include "platform/text/Utf.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

bool IsExistingFolder(std::wstring_view path)
{
    struct stat status {};
    return ::stat(WideToUtf8(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

PathStatus Unreadable(int error)
{
    PathStatus result;
    result.error = HRESULT_FROM_WIN32(Win32ErrorFromErrno(error));
    return result;
}

} // namespace

PathStatus ReadPathStatus(std::wstring_view path, std::wstring_view scanFolder)
{
    const std::string narrow = WideToUtf8(path);
    // The entry itself first: only a link needs a second look, at its target. A path
    // that lstat cannot reach, stat cannot either, and fails the same way.
    struct stat link {};
    int failed = ::lstat(narrow.c_str(), &link);
    // For an entry that is no link this copy is the final answer.
    struct stat target = link;
    if (failed == 0 && S_ISLNK(link.st_mode))
        failed = ::stat(narrow.c_str(), &target);
    if (failed != 0) {
        // Saved at once, since the stat in IsExistingFolder may change errno.
        const int error = errno;
        if ((error == ENOENT || error == ENOTDIR) && (scanFolder.empty() || IsExistingFolder(scanFolder)))
            return PathStatus{PathKind::Gone, {}, S_OK};
        return Unreadable(error);
    }
    PathStatus result{PathKind::Other, target.st_mtim, S_OK};
    if (S_ISREG(target.st_mode)) {
        result.kind = PathKind::File;
        result.size = static_cast<std::uint64_t>(target.st_size);
    } else if (S_ISDIR(target.st_mode) && S_ISDIR(link.st_mode))
        result.kind = PathKind::Folder;
    return result;
}

bool IsHiddenPath(std::wstring_view path)
{
    // A path without a slash is itself the name; a path ending in a slash has an empty name and is
    // not hidden.
    const size_t slash = path.find_last_of(L'/');
    const std::wstring_view name = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
    return !name.empty() && name.front() == L'.';
}
