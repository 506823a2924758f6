/*
 * Takes and probes whole-file locks that belong to an open descriptor, so keeping descriptor_ open
 * keeps the lock.
 */
#include "platform/fs/FileLock.h"

#include "platform/kernel/LastError.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

bool FileLock::Acquire(const std::string& path, mode_t mode)
{
    UniqueFd file(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode));
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (!file || fcntl(file.Get(), F_OFD_SETLK, &lock) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return false;
    }
    // The umask may have trimmed the mode at creation, and an existing file keeps its old one.
    fchmod(file.Get(), mode);
    descriptor_ = std::move(file);
    return true;
}

bool IsFileLocked(const std::string& path)
{
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file)
        return false;
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    // The kernel overwrites l_type: F_UNLCK when the read lock would fit, otherwise the
    // conflicting lock's type.
    return fcntl(file.Get(), F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}
