#pragma once
// The two services' descriptions and restart rules, and the handle that closes
// service-manager handles once.
#include "LumaroInstallAction/InstallContext.h"
#include "platform/service/ServiceManager.h"

class ServiceHandle {
public:
    explicit ServiceHandle(SC_HANDLE handle = nullptr) : handle_(handle) {}
    ~ServiceHandle()
    {
        if (handle_ != nullptr)
            CloseServiceHandle(handle_);
    }
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;
    SC_HANDLE Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    SC_HANDLE handle_;
};

inline constexpr wchar_t MediaServerServiceName[] = L"LumaroDMS";
inline constexpr wchar_t MonitorServiceName[] = L"LumaroFileChangeMonitor";

// "LumaroDMS": text 10013, reset after 60 s, restart after 5000 ms once, then
// nothing. "LumaroFileChangeMonitor": text 10014, reset after 10 s, restart after
// 3000 ms twice, then nothing. A service that is not registered is skipped.
void ConfigureServices(const InstallContext& context);
