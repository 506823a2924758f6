#pragma once
// The mount table as the kernel lists it in /proc/self/mountinfo, in mount order, and
// the system's table of the mounts it knows (/etc/fstab).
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

// True for the file systems of network shares by their mount type: the kernel's (nfs, cifs,
// 9p, ...) and FUSE's (sshfs, rclone, GVfs's folder of shares, ...).
bool IsNetworkFileSystem(std::string_view fileSystem);

// True when the existing folder lies on a network share: the last mount of the table
// with the folder's device whose mount point holds it has a network file system.
bool IsOnNetworkShare(const std::string& folder, const std::vector<MountEntry>& table);

// A line of the system's table: what is mounted where, and its options.
struct FileSystemTableEntry {
    std::string source;
    std::string mountPoint;
    std::string fileSystem;
    std::vector<std::string> options;
};

// Reads a table in the fstab format; comments, blank and malformed lines are left out.
std::vector<FileSystemTableEntry> ReadFileSystemTable(const std::string& path = "/etc/fstab");

// The network share of the table that holds path (the entry with the longest mount point
// at or above it) when a user may mount it without root: its options name "user" or
// "users". Null otherwise, also when the entry holding path is not such a share.
const FileSystemTableEntry* FindUserMountableShare(const std::vector<FileSystemTableEntry>& table,
                                                   std::string_view path);

// Whether a path that cannot be looked at may lie on a network share that is down, and so
// still names a place: the innermost mount whose mount point holds it has a network file
// system (a share that does not answer, or GVfs's folder, which holds no folder for a share
// it has not mounted), or the innermost entry of the system's table that holds it is a
// network share with nothing mounted at its mount point.
bool MayLieOnShareThatIsDown(std::string_view path, const std::vector<MountEntry>& mounts,
                             const std::vector<FileSystemTableEntry>& table);
