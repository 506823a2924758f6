#pragma once
// A /dev/shm of the calling process's own, where the programs' named kernel objects
// live: a new mount namespace whose /dev/shm is a fresh tmpfs. Objects with fixed
// machine-wide names then meet only the processes started from here, never a server
// or a suite running beside. The namespace belongs to the calling thread: enter it
// before any other thread starts. Header-only and free of gtest, so that the launcher
// program can use it.
#include <cerrno>
#include <cstring>
#include <string>

#include <sched.h>
#include <sys/mount.h>

// Empty on success, else why it could not be made.
inline std::string EnterPrivateSharedMemory()
{
    if (unshare(CLONE_NEWNS) != 0)
        return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
        return std::string("private /dev/shm: ") + std::strerror(errno);
    return {};
}
