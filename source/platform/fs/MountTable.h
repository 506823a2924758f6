#pragma once
// The mount table as the kernel lists it in /proc/self/mountinfo, in mount order.
#include <string>
#include <string_view>
#include <vector>

struct MountEntry {
    std::string mountPoint;
    // The folder of the mounted file system that appears at the mount point: "/" for
    // a whole file system, the bound folder for a bind mount.
    std::string root;
    std::string source;
    std::string fileSystem;
    unsigned major = 0;
    unsigned minor = 0;
};

// Reads a table in the mountinfo format; a missing file or malformed lines give
// fewer entries, never an error.
std::vector<MountEntry> ReadMountTable(const std::string& path = "/proc/self/mountinfo");

// True for the file systems of network shares (nfs, cifs, sshfs, ...).
bool IsNetworkFileSystem(std::string_view fileSystem);
