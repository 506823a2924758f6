/*
 * Parses the two mount tables into entry lists and answers from those lists whether a path belongs
 * to a network share. The readers hand each line to a parser that rejects lines it cannot use and
 * unescapes paths, so the queries compare plain text. The queries share one containment test and
 * one list of type names, but pick among several holding mounts differently: by device for an
 * existing folder, by the longest mount point otherwise. A returned entry pointer points into the
 * caller's table and is good only while that table stays unchanged.
 */
#include "platform/fs/MountTable.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// mountinfo and fstab write blanks, tabs, newlines and backslashes in paths as "\ooo".
std::string Unescape(const std::string& field)
{
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash within the field, or it is copied as it
        // stands. "\040" gives (0 * 8 + 4) * 8 + 0 = 32, a blank.
        if (field[i] == '\\' && i + 3 < field.size()) {
            int value = 0;
            bool octal = true;
            for (size_t k = 1; k <= 3; ++k) {
                char digit = field[i + k];
                octal = octal && digit >= '0' && digit <= '7';
                value = value * 8 + (digit - '0');
            }
            if (octal) {
                text += static_cast<char>(value);
                // Skips the three digits; the loop's own increment steps past the backslash.
                i += 3;
                continue;
            }
        }
        text += field[i];
    }
    return text;
}

bool ParseLine(const std::string& line, MountEntry& entry)
{
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint, options, word;
    if (!(fields >> id >> parent >> device >> root >> mountPoint >> options))
        return false;
    // A varying number of optional fields stands here, ended by a lone "-", with the type and
    // source after it. A line without the "-" runs out of words and is rejected below.
    while (fields >> word && word != "-") {
    }
    std::string fileSystem, source;
    if (word != "-" || !(fields >> fileSystem >> source))
        return false;
    // Writes straight into the entry, so a failed parse may leave it half filled; ReadMountTable
    // drops such an entry.
    if (std::sscanf(device.c_str(), "%u:%u", &entry.major, &entry.minor) != 2)
        return false;
    entry.root = Unescape(root);
    entry.mountPoint = Unescape(mountPoint);
    entry.source = Unescape(source);
    entry.fileSystem = fileSystem;
    return true;
}

bool ParseTableLine(const std::string& line, FileSystemTableEntry& entry)
{
    std::istringstream fields(line);
    std::string source, mountPoint, fileSystem, options;
    if (!(fields >> source) || source.starts_with('#') || !(fields >> mountPoint >> fileSystem))
        return false;
    // The options may be missing: the text then stays empty and the loop below adds none.
    fields >> options;
    entry.source = Unescape(source);
    entry.mountPoint = Unescape(mountPoint);
    entry.fileSystem = fileSystem;
    std::istringstream list(options);
    for (std::string option; std::getline(list, option, ',');)
        entry.options.push_back(option);
    return true;
}

// Whether the path lies at or below the mount point.
bool Holds(std::string_view mountPoint, std::string_view path)
{
    // The character after the prefix must be a slash, so "/mnt/a" holds "/mnt/a/b" but not
    // "/mnt/ab". "/" needs its own case because it already ends in the slash that the test looks
    // for.
    return mountPoint == "/"
        || (path.starts_with(mountPoint) && (path.size() == mountPoint.size() || path[mountPoint.size()] == '/'));
}

// The entry of the system's table with the longest mount point at or above path.
const FileSystemTableEntry* InnermostEntry(const std::vector<FileSystemTableEntry>& table, std::string_view path)
{
    const FileSystemTableEntry* holder = nullptr;
    for (const FileSystemTableEntry& entry : table) {
        // Entries without a real mount point, such as swap with "none", are passed over. Of two
        // equal mount points the earlier stays.
        if (entry.mountPoint.starts_with('/') && Holds(entry.mountPoint, path)
            && (!holder || entry.mountPoint.size() > holder->mountPoint.size()))
            holder = &entry;
    }
    return holder;
}

}

std::vector<MountEntry> ReadMountTable(const std::string& path)
{
    std::vector<MountEntry> entries;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        MountEntry entry;
        if (ParseLine(line, entry))
            entries.push_back(std::move(entry));
    }
    return entries;
}

bool IsNetworkFileSystem(std::string_view fileSystem)
{
    // Known by the mount's type alone: statfs gives every FUSE mount the one FUSE magic,
    // so it cannot tell GVfs's folder of shares or rclone from a local FUSE file system.
    // "davfs" is the type the system's table gives a WebDAV share.
    static constexpr std::string_view kernelTypes[] = {"nfs",   "nfs4", "cifs", "smb3", "smbfs",
                                                       "ncpfs", "afs",  "ceph", "9p",   "davfs"};
    static constexpr std::string_view fuseTypes[] = {"sshfs", "glusterfs", "gvfsd-fuse", "rclone", "s3fs", "curlftpfs"};
    const auto named = [](const auto& types, std::string_view type) {
        return std::find(std::begin(types), std::end(types), type) != std::end(types);
    };
    // The five characters of "fuse." are cut off, so "fuse.sshfs" is looked up as "sshfs". The two
    // lists do not mix: a plain "sshfs" is not found among the kernel's types.
    return fileSystem.starts_with("fuse.") ? named(fuseTypes, fileSystem.substr(5)) : named(kernelTypes, fileSystem);
}

bool IsOnNetworkShare(const std::string& folder, const std::vector<MountEntry>& table)
{
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0)
        return false;
    const MountEntry* holder = nullptr;
    for (const MountEntry& mount : table) {
        // Device and mount point must both agree: one device may be mounted in several places, and
        // a mount point that holds the folder may be covered by another mount. The last match in
        // mount order stands.
        if (Holds(mount.mountPoint, folder) && mount.major == major(info.st_dev) && mount.minor == minor(info.st_dev))
            holder = &mount;
    }
    return holder != nullptr && IsNetworkFileSystem(holder->fileSystem);
}

std::vector<FileSystemTableEntry> ReadFileSystemTable(const std::string& path)
{
    std::vector<FileSystemTableEntry> entries;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        // A new entry for each line, because the parser appends to its options.
        FileSystemTableEntry entry;
        if (ParseTableLine(line, entry))
            entries.push_back(std::move(entry));
    }
    return entries;
}

const FileSystemTableEntry* FindUserMountableShare(const std::vector<FileSystemTableEntry>& table,
                                                   std::string_view path)
{
    // The innermost entry is chosen first and tested afterwards, so a local entry nested in a
    // share hides the share around it.
    const FileSystemTableEntry* holder = InnermostEntry(table, path);
    if (!holder || !IsNetworkFileSystem(holder->fileSystem))
        return nullptr;
    const auto& options = holder->options;
    // Whole options are compared, so "nouser" does not count as "user".
    const bool userMountable = std::find(options.begin(), options.end(), "user") != options.end()
        || std::find(options.begin(), options.end(), "users") != options.end();
    return userMountable ? holder : nullptr;
}

bool MayLieOnShareThatIsDown(std::string_view path, const std::vector<MountEntry>& mounts,
                             const std::vector<FileSystemTableEntry>& table)
{
    // The path cannot be looked at, so the mounts that hold it are known by their mount
    // points alone; of two at the same point the later is on top.
    const MountEntry* mount = nullptr;
    for (const MountEntry& entry : mounts) {
        if (Holds(entry.mountPoint, path) && (!mount || entry.mountPoint.size() >= mount->mountPoint.size()))
            mount = &entry;
    }
    if (mount && IsNetworkFileSystem(mount->fileSystem))
        return true;
    const FileSystemTableEntry* share = InnermostEntry(table, path);
    // The share counts only while nothing is mounted at its mount point. Without that test, a path
    // on a local mount nested inside a mounted share would be taken for one on a share that is
    // down.
    return share && IsNetworkFileSystem(share->fileSystem)
        && std::none_of(mounts.begin(), mounts.end(),
                        [&](const MountEntry& entry) { return entry.mountPoint == share->mountPoint; });
}
