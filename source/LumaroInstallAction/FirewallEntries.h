#pragma once
// The main program's and the media server's entries among the firewall's
// authorised applications of the current profile.
#include "LumaroInstallAction/InstallContext.h"

inline constexpr wchar_t MainProgramFirewallName[] = L"Lumaro";
inline constexpr wchar_t MediaServerFirewallName[] = L"Lumaro UPnP Digital Media Server";

// Adds each program (scope local subnet, enabled) unless it is listed and enabled already.
void AddFirewallEntries(const InstallContext& context);
// Removes both programs' entries by path; failures are ignored.
void RemoveFirewallEntries(const InstallContext& context);
