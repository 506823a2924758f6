/*
 * Matches text against the mount points and device nodes that ListDrives returns on each call,
 * comparing in UTF-8. A request names a drive only by full equality, while a file belongs to the
 * longest mount point that contains it.
 */
#include "Lumaro/shell/DriveRequest.h"

#include "platform/text/Utf.h"

std::optional<std::wstring> DriveMountPoint(const std::wstring& text, const DriveSources& sources)
{
    if (text.empty() || text.front() != L'/')
        return std::nullopt;
    std::string path = WideToUtf8(text);
    // "/media/disc/" is compared as "/media/disc"; the size test keeps the root "/" from becoming
    // empty.
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    for (const Drive& drive : ListDrives(sources)) {
        if (drive.mountPoint == path || drive.deviceNode == path)
            return Utf8ToWide(drive.mountPoint);
    }
    return std::nullopt;
}

namespace {

// The drive that holds the path (the longest mount point that contains it).
std::optional<Drive> HoldingDrive(const std::wstring& path, const DriveSources& sources)
{
    const std::string file = WideToUtf8(path);
    std::optional<Drive> holding;
    for (Drive& drive : ListDrives(sources)) {
        const std::string& mount = drive.mountPoint;
        // The "/" after the mount point is required so that "/media/usb" holds "/media/usb/a.mpg"
        // but not "/media/usb2/a.mpg".
        const bool inside = mount == "/" || file == mount
            || (file.starts_with(mount) && file.size() > mount.size() && file[mount.size()] == '/');
        if (inside && (!holding || mount.size() > holding->mountPoint.size()))
            holding = std::move(drive);
    }
    return holding;
}

}

std::optional<std::wstring> HoldingDriveMountPoint(const std::wstring& path, const DriveSources& sources)
{
    const std::optional<Drive> holding = HoldingDrive(path, sources);
    if (!holding)
        return std::nullopt;
    return Utf8ToWide(holding->mountPoint);
}

bool IsOnNonFixedDrive(const std::wstring& path, const DriveSources& sources)
{
    const std::optional<Drive> holding = HoldingDrive(path, sources);
    // A path that no drive holds answers false, the same as a fixed drive.
    return holding && holding->kind != DriveKind::Fixed;
}
