/*
 * Adds and removes firewall entries that are identified by program path. Both directions build the
 * paths from the context, so removal matches only when it gets the same folder as the
 * installation.
 */
#include "LumaroInstallAction/FirewallEntries.h"

#include "platform/devices/Firewall.h"

namespace {

void FirewallAddApplication(const std::wstring& path, const std::wstring& name)
{
    FirewallApplication listed;
    // A failed lookup counts as not listed, and a disabled entry is added again as enabled.
    if (SUCCEEDED(Firewall::FindApplication(path, &listed)) && listed.enabled)
        return;
    Firewall::AddApplication({path, name, NET_FW_SCOPE_LOCAL_SUBNET, true});
}

}

void AddFirewallEntries(const InstallContext& context)
{
    FirewallAddApplication(context.MainProgramPath(), MainProgramFirewallName);
    FirewallAddApplication(context.ProgramFolderFile(L"LumaroDMS"), MediaServerFirewallName);
}

void RemoveFirewallEntries(const InstallContext& context)
{
    Firewall::RemoveApplication(context.MainProgramPath());
    Firewall::RemoveApplication(context.ProgramFolderFile(L"LumaroDMS"));
}
