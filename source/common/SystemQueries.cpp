#include "common/SystemQueries.h"

#include "common/Settings.h"
#include "platform/fs/MountTable.h"
#include "platform/fs/VolumeLabel.h"
#include "platform/text/Utf.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

bool ProbeInterfaces()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool connected = false;
    for (const ifaddrs* entry = list; entry && !connected; entry = entry->ifa_next) {
        connected = entry->ifa_addr && (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6)
            && (entry->ifa_flags & IFF_UP) && !(entry->ifa_flags & IFF_LOOPBACK);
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
    return Utf8ToWide(ReadVolumeLabel(*mount, sources.labelFolder));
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

bool IsRemoteSession()
{
    const char* connection = std::getenv("SSH_CONNECTION");
    return connection != nullptr && *connection != '\0';
}

BOOL IsUserAdminOrElevated()
{
    return ::geteuid() == 0 ? TRUE : FALSE;
}
