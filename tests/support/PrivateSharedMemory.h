#pragma once
// A /dev/shm of the calling process's own, where the named kernel objects live: a mount
// namespace whose /dev/shm is a fresh tmpfs, seen by the process and the children it
// starts afterwards. Needs root (or a user namespace's). Header-only and free of gtest,
// for the launcher programs.
#include <cerrno>
#include <cstring>
#include <string>

#include <sched.h>
#include <sys/mount.h>

// Mounts the fresh /dev/shm in a mount namespace the process has just entered; empty
// on success, else the reason.
inline std::string MountPrivateSharedMemory()
{
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
        return std::string("private /dev/shm: ") + std::strerror(errno);
    return {};
}

// Enters the namespace and mounts the fresh /dev/shm; empty on success, else the reason.
inline std::string EnterPrivateSharedMemory()
{
    if (unshare(CLONE_NEWNS) != 0)
        return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    return MountPrivateSharedMemory();
}
