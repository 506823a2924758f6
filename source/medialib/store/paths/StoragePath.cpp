/*
 * Answers questions about live storage paths from the current DriveSources, the mount tables and
 * the file system. The sources are shared state under driveSourcesLock: SetStorageDriveSources
 * replaces them, and readers copy what they need under the lock and read drives or mount tables
 * after releasing it. SplitStorageParent uses the resulting drive list to decide which paths are
 * top-level, while LocalPathOfText works on text alone.
 */
#include "medialib/store/paths/StoragePath.h"

#include "common/TextEncoders.h"
#include "medialib/store/paths/FolderPath.h"
#include "platform/com/AsciiCase.h"
#include "platform/fs/MountTable.h"
#include "platform/text/Utf.h"

#include <sys/stat.h>

#include <mutex>
#include <utility>

namespace {

std::mutex driveSourcesLock;

// Callers hold driveSourcesLock while they use the returned reference.
DriveSources& CurrentDriveSources()
{
    static DriveSources sources;
    return sources;
}

bool IsDriveMountPoint(std::wstring_view path)
{
    const std::string path8 = WideToUtf8(path);
    for (const Drive& drive : ListStorageDrives()) {
        if (drive.mountPoint == path8)
            return true;
    }
    return false;
}

bool StartsWithIgnoringCase(std::wstring_view text, std::wstring_view prefix)
{
    return text.size() >= prefix.size() && EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

}

void SetStorageDriveSources(const DriveSources& sources)
{
    std::lock_guard<std::mutex> hold(driveSourcesLock);
    CurrentDriveSources() = sources;
}

std::vector<Drive> ListStorageDrives()
{
    DriveSources sources;
    {
        std::lock_guard<std::mutex> hold(driveSourcesLock);
        sources = CurrentDriveSources();
    }
    return ListDrives(sources);
}

void SplitStorageParent(std::wstring_view path, std::wstring* parent, BOOL* isTop, BOOL* isUnc)
{
    if (isUnc)
        *isUnc = FALSE;
    const std::wstring trimmed = TrimTrailingSlash(path);
    // The drives are listed only when both text tests fail. With a drive at "/mnt/usb",
    // "/mnt/usb/" is top-level and "/mnt/usb/a" has the parent "/mnt/usb".
    const bool top = trimmed == L"/" || trimmed.find(L'/') == std::wstring::npos || IsDriveMountPoint(trimmed);
    if (isTop)
        *isTop = top ? TRUE : FALSE;
    if (top) {
        *parent = L"0";
        return;
    }
    const std::size_t slash = trimmed.rfind(L'/');
    *parent = slash == 0 ? std::wstring(L"/") : trimmed.substr(0, slash);
}

bool IsBrowsableStoragePath(std::wstring_view path)
{
    struct stat info {};
    return !path.empty() && ::stat(WideToUtf8(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MayBeOnShareThatIsDown(std::wstring_view path)
{
    std::string mountTable;
    {
        std::lock_guard<std::mutex> hold(driveSourcesLock);
        mountTable = CurrentDriveSources().mountTable;
    }
    return MayLieOnShareThatIsDown(WideToUtf8(path), ReadMountTable(mountTable), ReadFileSystemTable());
}

std::wstring StorageVolumeDisplayName(std::wstring_view mountPoint, std::wstring_view label)
{
    std::wstring name(mountPoint);
    name += L' ';
    name += label;
    return name;
}

bool LocalPathOfText(std::wstring_view text, std::wstring* path)
{
    if (text.starts_with(L'/')) {
        *path = text;
        return true;
    }
    constexpr std::wstring_view kScheme = L"file://";
    if (!StartsWithIgnoringCase(text, kScheme))
        return false;
    const std::wstring_view rest = text.substr(kScheme.size());
    const std::size_t slash = rest.find(L'/');
    if (slash == std::wstring_view::npos)
        return false;
    const std::wstring_view host = rest.substr(0, slash);
    if (!host.empty() && !EqualsIgnoringAsciiCase(host, L"localhost"))
        return false;
    std::wstring decoded;
    // Decoding begins at the slash after the host and goes to a local string, so a failure leaves
    // *path unchanged.
    if (FAILED(UrlDecode(WideToUtf8(rest.substr(slash)), decoded)))
        return false;
    *path = std::move(decoded);
    return true;
}
