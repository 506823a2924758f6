/*
 * Copies or moves one file and reports failures as Windows error numbers. MoveFileWithProgress
 * tries a rename first and falls back to CopyFile with flush set, while CopyFileEx goes to
 * CopyFile directly. CopyFile checks the source before it opens the destination, because that open
 * truncates. Failures inside the copy loop and the steps after it remove the destination.
 */
#include "platform/fs/FileTransfer.h"

#include "platform/com/UniqueFd.h"
#include "platform/fs/WriteAll.h"
#include "platform/kernel/LastError.h"
#include "platform/text/Utf.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBlockSize = 1 << 20;

bool FolderOfPathExists(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    // A bare name or a name directly under "/" has no folder that could be missing.
    if (slash == std::string::npos || slash == 0)
        return true;
    struct stat status {};
    return stat(path.substr(0, slash).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The Windows number of an errno from an operation on the path.
DWORD TransferError(int error, const std::string& path)
{
    switch (error) {
    case ENOENT:
        // ENOENT does not say which part is missing, so for /a/b/c.txt the folder /a/b is looked
        // up.
        return FolderOfPathExists(path) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case ENOTDIR:
        return ERROR_DIRECTORY;
    default:
        return ERROR_GEN_FAILURE;
    }
}

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// Copies the file; flush makes the copy durable before it counts as done.
BOOL CopyFile(const std::string& source, const std::string& destination, const CopyProgressRoutine& progress,
              bool flush)
{
    UniqueFd input(open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input)
        return Fail(TransferError(errno, source));
    struct stat status {};
    if (fstat(input.Get(), &status) != 0)
        return Fail(TransferError(errno, source));
    // Linux opens a folder for reading without complaint, so it has to be refused here.
    if (S_ISDIR(status.st_mode))
        return Fail(ERROR_ACCESS_DENIED);
    // Truncating the destination would destroy a source that is the same file.
    struct stat existing {};
    // Device and inode are compared, not the paths, so a hard or symbolic link to the source is
    // caught too.
    if (stat(destination.c_str(), &existing) == 0 && existing.st_dev == status.st_dev
        && existing.st_ino == status.st_ino)
        return Fail(ERROR_SHARING_VIOLATION);
    UniqueFd output(open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, status.st_mode & 07777));
    if (!output)
        return Fail(TransferError(errno, destination));

    // Anything short of a whole copy leaves no destination behind.
    auto abandon = [&](DWORD error) {
        // The error number arrives as an argument, worked out before the close and unlink here can
        // change errno.
        output.Reset();
        unlink(destination.c_str());
        return Fail(error);
    };
    std::vector<char> block(kBlockSize);
    const ULONGLONG total = static_cast<ULONGLONG>(status.st_size);
    ULONGLONG transferred = 0;
    for (;;) {
        const ssize_t count = read(input.Get(), block.data(), block.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return abandon(TransferError(errno, source));
        }
        if (count == 0)
            break;
        if (!WriteAll(output.Get(), block.data(), static_cast<std::size_t>(count)))
            return abandon(TransferError(errno, destination));
        // The routine runs after a block is written, so an empty file never calls it. A file that
        // grows during the copy can bring transferred above total, which was read at the start.
        transferred += static_cast<ULONGLONG>(count);
        if (progress && progress(transferred, total) == PROGRESS_CANCEL)
            return abandon(ERROR_REQUEST_ABORTED);
    }
    // The times are set after the last write, which would otherwise move the modification time.
    // The mode is set again because the umask may have trimmed it at the open.
    const timespec times[2] = {status.st_atim, status.st_mtim};
    if (fchmod(output.Get(), status.st_mode & 07777) != 0 || futimens(output.Get(), times) != 0)
        return abandon(TransferError(errno, destination));
    if (flush && fsync(output.Get()) != 0)
        return abandon(TransferError(errno, destination));
    // Closed by hand because some file systems report a write error only at close; Release gives
    // up ownership so the descriptor is not closed twice.
    if (close(output.Release()) != 0) {
        unlink(destination.c_str());
        return Fail(TransferError(errno, destination));
    }
    return TRUE;
}

}

BOOL CopyFileEx(std::wstring_view source, std::wstring_view destination, const CopyProgressRoutine& progress)
{
    return CopyFile(WideToUtf8(source), WideToUtf8(destination), progress, false);
}

BOOL MoveFileWithProgress(std::wstring_view source, std::wstring_view destination, const CopyProgressRoutine& progress)
{
    const std::string from = WideToUtf8(source);
    const std::string to = WideToUtf8(destination);
    if (rename(from.c_str(), to.c_str()) == 0)
        return TRUE;
    // Only a move across file systems goes on to copy. For other errors the source is named when
    // it cannot be reached, otherwise the destination.
    if (errno != EXDEV)
        return Fail(TransferError(errno, access(from.c_str(), F_OK) == 0 ? to : from));
    if (!CopyFile(from, to, progress, true))
        return FALSE;
    // The copy is complete by now, so a failure here leaves both files in place.
    if (unlink(from.c_str()) != 0)
        return Fail(TransferError(errno, from));
    return TRUE;
}
