#pragma once
// The firewall's authorised applications of the current profile. Linux has no
// firewall object to configure, so this is a simulation that keeps the list as
// the firewall would: one REG_SZ per application in the machine hive, named by
// the program path, holding "path:scope:Enabled|Disabled:name" (scope
// "LocalSubNet" or "*"). Nothing reaches a real firewall.
#include "platform/com/HResult.h"

#include <string>
#include <vector>

enum NET_FW_SCOPE : LONG {
    NET_FW_SCOPE_ALL = 0,
    NET_FW_SCOPE_LOCAL_SUBNET = 1,
};

struct FirewallApplication {
    std::wstring processImageFileName;
    std::wstring name;
    NET_FW_SCOPE scope = NET_FW_SCOPE_ALL;
    bool enabled = true;
};

namespace Firewall {

// The machine key that holds the list.
inline constexpr wchar_t ApplicationListKey[] =
    L"SYSTEM\\CurrentControlSet\\Services\\SharedAccess\\Parameters\\FirewallPolicy\\StandardProfile"
    L"\\AuthorizedApplications\\List";

// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when the path is not listed.
HRESULT FindApplication(const std::wstring& path, FirewallApplication* application);
// Adds the application, replacing the entry of the same path.
HRESULT AddApplication(const FirewallApplication& application);
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when the path is not listed.
HRESULT RemoveApplication(const std::wstring& path);
// Every entry, in the order they were added.
HRESULT ListApplications(std::vector<FirewallApplication>* applications);

}
