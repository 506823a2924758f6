/*
 * Turns the mount table into the list of drives. ListDrives takes the entries in the order
 * ReadMountTable gives them, sorts out network shares first, confirms block devices through sysfs,
 * and then applies the folder and duplicate tests to both. The label is read only for a mount that
 * passed them. The helpers answer a failed lookup with false or with the unresolved name, so one
 * unreadable device does not end the listing.
 */
#include "platform/fs/Drives.h"

#include "platform/fs/MountTable.h"
#include "platform/fs/VolumeLabel.h"
#include "platform/text/Utf.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <tuple>

namespace {

namespace fs = std::filesystem;

// Read-only images (snap packages and the like) sit on loop block devices but are
// not disks a user browses.
bool IsImageFileSystem(std::string_view fileSystem)
{
    return fileSystem == "squashfs" || fileSystem == "erofs";
}

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ReadsOne(const fs::path& file)
{
    std::ifstream stream(file);
    int value = 0;
    return (stream >> value) && value == 1;
}

// The device's folder in sysfs; a partition's disk is the folder above it.
bool IsRemovable(const fs::path& deviceFolder)
{
    std::error_code error;
    // The entries under dev/block are links, so the path is resolved first; otherwise parent_path
    // below would give dev/block and not the partition's disk.
    const fs::path folder = fs::canonical(deviceFolder, error);
    if (error)
        return false;
    if (fs::exists(folder / "removable", error))
        return ReadsOne(folder / "removable");
    return fs::exists(folder / "partition", error) && ReadsOne(folder.parent_path() / "removable");
}

std::string DeviceNode(const std::string& source)
{
    std::error_code error;
    const fs::path device = fs::canonical(source, error);
    return error ? source : device.string();
}

bool IsCdRom(const std::string& deviceNode)
{
    return fs::path(deviceNode).filename().string().rfind("sr", 0) == 0;
}

}

std::vector<Drive> ListDrives(const DriveSources& sources)
{
    std::vector<Drive> drives;
    std::vector<std::tuple<unsigned, unsigned, std::string>> listed;
    for (const MountEntry& mount : ReadMountTable(sources.mountTable)) {
        Drive drive;
        if (IsNetworkFileSystem(mount.fileSystem)) {
            drive.kind = DriveKind::Remote;
            drive.deviceNode = mount.source;
        } else {
            // Network mounts are handled before this test because they usually have major 0 as
            // well and would be dropped here.
            if (mount.major == 0 || IsImageFileSystem(mount.fileSystem))
                continue;
            const fs::path deviceFolder = fs::path(sources.sysfsFolder) / "dev" / "block"
                / (std::to_string(mount.major) + ":" + std::to_string(mount.minor));
            std::error_code error;
            if (!fs::exists(deviceFolder, error))
                continue;
            drive.deviceNode = DeviceNode(mount.source);
            // The test needs the resolved node: a source of /dev/cdrom that links to /dev/sr0
            // counts as sr0. It comes before the removable test, which an optical drive normally
            // passes too.
            if (IsCdRom(drive.deviceNode))
                drive.kind = DriveKind::CdRom;
            else if (IsRemovable(deviceFolder))
                drive.kind = DriveKind::Removable;
        }
        if (!IsFolder(mount.mountPoint))
            continue;
        // The root is part of the key, so 8:2 with root "/" and 8:2 with root "/music" are two
        // drives, while a second 8:2 with "/" is dropped.
        auto key = std::make_tuple(mount.major, mount.minor, mount.root);
        if (std::find(listed.begin(), listed.end(), key) != listed.end())
            continue;
        listed.push_back(std::move(key));
        drive.mountPoint = mount.mountPoint;
        drive.fileSystem = mount.fileSystem;
        drive.label = Utf8ToWide(ReadVolumeLabel(mount, sources.labelFolder));
        drives.push_back(std::move(drive));
    }
    return drives;
}
