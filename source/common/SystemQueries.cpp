#include "common/SystemQueries.h"

#include "common/Settings.h"
#include "platform/fs/MountTable.h"
#include "platform/text/Utf.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace {

// udev writes characters that are unsafe in a link name as "\xHH".
std::string DecodeLabel(const std::string& name)
{
    std::string label;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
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
    return source.substr(source.rfind('/') + 1);
}

// The name of the link in the label folder that leads to the mount's device,
// by path or by device number.
std::string DeviceLabel(const MountEntry& mount, const std::string& labelFolder)
{
    std::error_code error;
    std::filesystem::path device = std::filesystem::canonical(mount.source, error);
    if (error)
        device.clear();
    for (const auto& link : std::filesystem::directory_iterator(labelFolder, error)) {
        std::error_code linkError;
        std::filesystem::path target = std::filesystem::canonical(link.path(), linkError);
        if (linkError)
            continue;
        struct stat info {};
        bool sameNumber = ::stat(target.c_str(), &info) == 0 && S_ISBLK(info.st_mode) &&
                          major(info.st_rdev) == mount.major && minor(info.st_rdev) == mount.minor;
        if ((!device.empty() && target == device) || sameNumber)
            return DecodeLabel(link.path().filename().string());
    }
    return "";
}

bool ProbeInterfaces()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool connected = false;
    for (const ifaddrs* entry = list; entry && !connected; entry = entry->ifa_next) {
        connected = entry->ifa_addr &&
                    (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6) &&
                    (entry->ifa_flags & IFF_UP) && !(entry->ifa_flags & IFF_LOOPBACK);
    }
    ::freeifaddrs(list);
    return connected;
}

}

LCID GetDatabaseLcid()
{
    return ConvertDefaultLocale(Settings::GetMachineDword(L"DBLCID", LOCALE_USER_DEFAULT));
}

std::wstring GetVolumeLabel(std::wstring_view rootPath, const VolumeLabelSources& sources)
{
    std::string root = WideToUtf8(rootPath);
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    const MountEntry* mount = nullptr;
    std::vector<MountEntry> table = ReadMountTable(sources.mountTable);
    for (const MountEntry& entry : table) {
        if (entry.mountPoint == root)
            mount = &entry;
    }
    if (!mount)
        return L"";
    if (IsNetworkFileSystem(mount->fileSystem))
        return Utf8ToWide(ShareName(mount->source));
    return Utf8ToWide(DeviceLabel(*mount, sources.labelFolder));
}

namespace {

std::mutex defaultProbeLock;
std::function<bool()> defaultProbe;

} // namespace

void SetDefaultInternetProbe(std::function<bool()> probe)
{
    std::lock_guard guard(defaultProbeLock);
    defaultProbe = std::move(probe);
}

BOOL IsConnectedToInternet()
{
    std::function<bool()> probe;
    {
        std::lock_guard guard(defaultProbeLock);
        probe = defaultProbe;
    }
    return IsConnectedToInternet(probe ? probe : std::function<bool()>(ProbeInterfaces));
}

BOOL IsConnectedToInternet(const std::function<bool()>& probe)
{
    DWORD setting = 1;
    Settings::GetDword(L"ConnectedToInternet", 1, &setting);
    if (setting == 0)
        return FALSE;
    return probe() ? TRUE : FALSE;
}

BOOL IsWindowsNt6OrLater()
{
    return TRUE;
}

BOOL IsUserAdminOrElevated()
{
    return ::geteuid() == 0 ? TRUE : FALSE;
}
