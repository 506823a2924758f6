#include "Lumaro/shell/DriveRequest.h"

#include "platform/text/Utf.h"

std::optional<std::wstring> DriveMountPoint(const std::wstring& text, const DriveSources& sources)
{
    if (text.empty() || text.front() != L'/')
        return std::nullopt;
    std::string path = WideToUtf8(text);
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    for (const Drive& drive : ListDrives(sources)) {
        if (drive.mountPoint == path || drive.deviceNode == path)
            return Utf8ToWide(drive.mountPoint);
    }
    return std::nullopt;
}

std::optional<std::wstring> HoldingDriveMountPoint(const std::wstring& path, const DriveSources& sources)
{
    const std::string file = WideToUtf8(path);
    std::optional<std::string> holding;
    for (const Drive& drive : ListDrives(sources)) {
        const std::string& mount = drive.mountPoint;
        const bool inside =
            mount == "/" || (file.starts_with(mount) && file.size() > mount.size() && file[mount.size()] == '/');
        if (inside && (!holding || mount.size() > holding->size()))
            holding = mount;
    }
    if (!holding)
        return std::nullopt;
    return Utf8ToWide(*holding);
}
