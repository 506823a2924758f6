#pragma once
// A small file system for a test that runs a disk out of space: the calling process (a
// child of the test that runs no other thread) enters a user and a mount namespace of
// its own and mounts a tmpfs of the given size on a folder, which then only it and the
// processes it starts see. Header-only, so that tests of any layer can use it.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// The exit code of a child that could make no such file system.
constexpr int ChildNoSmallFileSystem = 77;

// Empty when the tmpfs of `size` (as mount takes it: "4m") is mounted on the folder,
// else why not.
inline std::string MountSmallFileSystem(const std::string& folder, const std::string& size)
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return std::string("no user and mount namespace: ") + std::strerror(errno);
    // The account stays itself inside, so what it made outside is still its own.
    const std::pair<std::string, std::string> maps[] = {
        {"/proc/self/setgroups", "deny"},
        {"/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1"},
        {"/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"},
    };
    for (const auto& [file, text] : maps) {
        std::ofstream map(file);
        map << text;
        map.close();
        if (!map)
            return "cannot write " + file;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("cannot make the mounts private: ") + std::strerror(errno);
    const std::string options = "size=" + size + ",mode=0755";
    if (::mount("lumaro-small", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return {};
}

// Fills the file system of the path with the file at the path until no byte is left,
// then gives `leave` bytes (whole pages) back. False when the file cannot be written.
inline bool FillFileSystem(const std::string& path, std::uint64_t leave)
{
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0)
        return false;
    const std::vector<char> zeros(1 << 16, 0);
    std::uint64_t size = 0;
    for (;;) {
        const ssize_t written = ::write(file, zeros.data(), zeros.size());
        if (written <= 0)
            break;
        size += static_cast<std::uint64_t>(written);
    }
    const bool full = errno == ENOSPC;
    const bool shrunk = ::ftruncate(file, static_cast<off_t>(size > leave ? size - leave : 0)) == 0;
    return ::close(file) == 0 && full && shrunk;
}

} // namespace test_support
