#pragma once
// The two services' names, descriptions and restart rules.
#include "LumaroInstallAction/InstallContext.h"
#include "platform/service/ServiceHandle.h"

inline constexpr wchar_t MediaServerServiceName[] = L"LumaroDMS";
inline constexpr wchar_t MonitorServiceName[] = L"LumaroFileChangeMonitor";

// "LumaroDMS": text 10013, reset after 60 s, restart after 5000 ms once, then
// nothing. "LumaroFileChangeMonitor": text 10014, reset after 10 s, restart after
// 3000 ms twice, then nothing. A service that is not registered is skipped.
void ConfigureServices(const InstallContext& context);
