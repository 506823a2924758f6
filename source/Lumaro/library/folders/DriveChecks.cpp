#include "Lumaro/library/folders/DriveChecks.h"

#include "platform/devices/OpticalTrays.h"

#include <sys/stat.h>

#include <algorithm>

#include <cerrno>
#include <string>

std::vector<Drive> ListDrivesWithIdleOpticalDrives()
{
    std::vector<Drive> drives = ListDrives();
    for (const std::string& device : ListOpticalDevices()) {
        if (std::none_of(drives.begin(), drives.end(),
                         [&](const Drive& drive) { return drive.deviceNode == device; })) {
            Drive idle;
            idle.deviceNode = device;
            idle.kind = DriveKind::CdRom;
            drives.push_back(std::move(idle));
        }
    }
    return drives;
}

DWORD FixedDriveBit(std::string_view mountPoint)
{
    std::uint32_t hash = 2166136261u;
    for (const char byte : mountPoint) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 16777619u;
    }
    return DWORD{1} << (hash % 32);
}

const Drive* FindFixedDrive(const std::vector<Drive>& drives, std::string_view mountPoint)
{
    for (const Drive& drive : drives) {
        if (drive.kind == DriveKind::Fixed && drive.mountPoint == mountPoint)
            return &drive;
    }
    return nullptr;
}

namespace {

bool LiesAt(std::string_view path, std::string_view mountPoint)
{
    if (mountPoint.empty() || path.substr(0, mountPoint.size()) != mountPoint)
        return false;
    return path.size() == mountPoint.size() || mountPoint.ends_with('/') || path[mountPoint.size()] == '/';
}

bool Answers(const std::string& mountPoint)
{
    struct stat info {};
    if (::stat(mountPoint.c_str(), &info) == 0)
        return true;
    return errno != ENOTCONN && errno != EHOSTDOWN && errno != ESTALE && errno != EIO;
}

} // namespace

bool IsOnDisconnectedShare(const std::vector<Drive>& drives, std::string_view path)
{
    // The innermost drive holds the path.
    const Drive* holder = nullptr;
    for (const Drive& drive : drives) {
        if (LiesAt(path, drive.mountPoint) && (!holder || drive.mountPoint.size() > holder->mountPoint.size()))
            holder = &drive;
    }
    return holder && holder->kind == DriveKind::Remote && !Answers(holder->mountPoint);
}

std::wstring_view FolderOfPath(std::wstring_view path)
{
    const std::size_t last = path.rfind(L'/');
    if (last == std::wstring_view::npos || last == 0)
        return {};
    return path.substr(0, last);
}
