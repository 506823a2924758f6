/*
 * Finds a mount's label without opening its file system: a network mount's comes from the text of
 * its source, any other's from a scan of a folder of links. The scan resolves each link, compares
 * it with the mount's device and decodes the name of the first match.
 */
#include "platform/fs/VolumeLabel.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cctype>
#include <filesystem>
#include <system_error>

namespace {

// udev writes characters that are unsafe in a link name as "\xHH".
std::string DecodeLabel(const std::string& name)
{
    std::string label;
    for (size_t i = 0; i < name.size(); ++i) {
        // The bound keeps both digits inside the name, so an escape cut short is copied as it
        // stands; "My\x20Disk" gives "My Disk".
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x'
            && std::isxdigit(static_cast<unsigned char>(name[i + 2]))
            && std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
            label += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            label += name[i];
        }
    }
    return label;
}

std::string ShareName(std::string source)
{
    while (!source.empty() && source.back() == '/')
        source.pop_back();
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is returned.
    return source.substr(source.rfind('/') + 1);
}

// The name of the link in the label folder that leads to the mount's device,
// by path or by device number.
std::string DeviceLabel(const MountEntry& mount, const std::string& labelFolder)
{
    std::error_code error;
    std::filesystem::path device = std::filesystem::canonical(mount.source, error);
    // A source that does not resolve can still match by device number.
    if (error)
        device.clear();
    for (const auto& link : std::filesystem::directory_iterator(labelFolder, error)) {
        std::error_code linkError;
        std::filesystem::path target = std::filesystem::canonical(link.path(), linkError);
        if (linkError)
            continue;
        struct stat info {};
        bool sameNumber = ::stat(target.c_str(), &info) == 0 && S_ISBLK(info.st_mode)
            && major(info.st_rdev) == mount.major && minor(info.st_rdev) == mount.minor;
        if ((!device.empty() && target == device) || sameNumber)
            return DecodeLabel(link.path().filename().string());
    }
    return "";
}

}

std::string ReadVolumeLabel(const MountEntry& mount, const std::string& labelFolder)
{
    if (IsNetworkFileSystem(mount.fileSystem))
        return ShareName(mount.source);
    return DeviceLabel(mount, labelFolder);
}
