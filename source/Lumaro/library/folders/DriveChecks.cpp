/*
 * Builds the list of playable drives and answers path questions over such a list.
 * ListDrivesWithIdleOpticalDrives joins three sources in a fixed order, with VirtualDrivesOf
 * parsing the first from a setting. The later lookups work on a list the caller passes in and
 * compare mount points as text; IsOnDisconnectedShare also probes the file system with stat.
 */
#include "Lumaro/library/folders/DriveChecks.h"

#include "common/Settings.h"
#include "platform/devices/OpticalTrays.h"
#include "platform/text/Utf.h"

#include <sys/stat.h>

#include <algorithm>

#include <cerrno>
#include <string>

namespace {

// Room for the setting's paths.
constexpr DWORD kVirtualDrivesCharacters = 8192;

std::wstring_view Trimmed(std::wstring_view text)
{
    const std::size_t first = text.find_first_not_of(L" \t");
    // Text made of blanks alone leaves here, which keeps npos out of the length sum below.
    if (first == std::wstring_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

} // namespace

std::vector<Drive> VirtualDrivesOf(std::wstring_view setting)
{
    std::vector<Drive> drives;
    while (!setting.empty()) {
        const std::size_t end = setting.find(L';');
        std::wstring_view entry = Trimmed(setting.substr(0, end));
        // Steps past the separator before the loop can continue, so each pass shortens the setting
        // and the loop ends. "/a; /b" yields "/a", then " /b", trimmed to "/b".
        setting = end == std::wstring_view::npos ? std::wstring_view() : setting.substr(end + 1);
        // Drops trailing slashes but keeps a lone "/": "/discs/film//" becomes "/discs/film".
        while (entry.size() > 1 && entry.back() == L'/')
            entry.remove_suffix(1);
        struct stat status {};
        std::string path = WideToUtf8(std::wstring(entry));
        if (entry.empty() || entry.front() != L'/' || ::stat(path.c_str(), &status) != 0)
            continue;
        Drive drive;
        drive.kind = DriveKind::CdRom;
        if (S_ISDIR(status.st_mode))
            drive.mountPoint = std::move(path);
        else
            drive.deviceNode = std::move(path);
        drives.push_back(std::move(drive));
    }
    return drives;
}

std::vector<Drive> ListDrivesWithIdleOpticalDrives()
{
    wchar_t setting[kVirtualDrivesCharacters] = {};
    DWORD size = sizeof(setting);
    Settings::GetString(L"VirtualDrives", L"", setting, &size);
    std::vector<Drive> drives = VirtualDrivesOf(setting);
    for (Drive& drive : ListDrives())
        drives.push_back(std::move(drive));
    for (const std::string& device : ListOpticalDevices()) {
        // Searches the list as it grows, so a device reported twice is added once, and one already
        // present as a mounted drive gets no idle entry.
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
        // The cast keeps bytes above 0x7F from being sign-extended into the upper hash bits where
        // char is signed.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 16777619u;
    }
    // The remainder keeps the shift within 0 to 31. An empty mount point leaves the hash at
    // 2166136261, whose remainder is 5, so its bit is 32.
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
    // Drives with nothing mounted have an empty mount point, which would otherwise be a prefix of
    // every path.
    if (mountPoint.empty() || path.substr(0, mountPoint.size()) != mountPoint)
        return false;
    // The prefix must end at a path boundary: "/mnt/nasty" does not lie at "/mnt/nas". The root
    // "/" already ends in a slash, so it needs no second one.
    return path.size() == mountPoint.size() || mountPoint.ends_with('/') || path[mountPoint.size()] == '/';
}

bool Answers(const std::string& mountPoint)
{
    struct stat info {};
    if (::stat(mountPoint.c_str(), &info) == 0)
        return true;
    // Any other error, such as ENOENT, counts as an answer; these four alone mark the share as
    // gone.
    return errno != ENOTCONN && errno != EHOSTDOWN && errno != ESTALE && errno != EIO;
}

} // namespace

bool IsOnDisconnectedShare(const std::vector<Drive>& drives, std::string_view path)
{
    // The innermost drive holds the path.
    const Drive* holder = nullptr;
    for (const Drive& drive : drives) {
        // For "/mnt/nas/a", both "/" and "/mnt/nas" match and the longer one wins. The strict
        // comparison keeps the earlier drive when lengths are equal.
        if (LiesAt(path, drive.mountPoint) && (!holder || drive.mountPoint.size() > holder->mountPoint.size()))
            holder = &drive;
    }
    // The kind is tested before the probe, so a path on a local drive costs no stat call.
    return holder && holder->kind == DriveKind::Remote && !Answers(holder->mountPoint);
}

std::wstring_view FolderOfPath(std::wstring_view path)
{
    const std::size_t last = path.rfind(L'/');
    if (last == std::wstring_view::npos || last == 0)
        return {};
    return path.substr(0, last);
}
