#include "platform/fs/MountTable.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// mountinfo writes blanks, tabs, newlines and backslashes in paths as "\ooo".
std::string Unescape(const std::string& field)
{
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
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
    while (fields >> word && word != "-") {
    }
    std::string fileSystem, source;
    if (word != "-" || !(fields >> fileSystem >> source))
        return false;
    if (std::sscanf(device.c_str(), "%u:%u", &entry.major, &entry.minor) != 2)
        return false;
    entry.root = Unescape(root);
    entry.mountPoint = Unescape(mountPoint);
    entry.source = Unescape(source);
    entry.fileSystem = fileSystem;
    return true;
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
    static constexpr std::array<std::string_view, 10> networkTypes{
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "fuse.sshfs", "fuse.glusterfs"};
    for (std::string_view type : networkTypes) {
        if (type == fileSystem)
            return true;
    }
    return false;
}
