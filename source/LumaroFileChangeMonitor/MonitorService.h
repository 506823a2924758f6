#pragma once
// The monitor's service hooks on the daemon host. Pre-message-loop: FileChangeMonitor
// Start ("FileChangeMonitor failed to start" with the HRESULT when it fails; E_FAIL
// when a stop ended the start). Post-message-loop: Shutdown. Stop: stop pending with
// a wait hint, WM_QUIT to the service thread and the stop event; shutdown: the stop
// event only, which ends the worker.
#include "LumaroFileChangeMonitor/FileChangeMonitor.h"
#include "platform/service/ServiceHost.h"

#include <atomic>

class MonitorService : public ServiceHost {
public:
    explicit MonitorService(FileChangeMonitor::Options options = {});

    FileChangeMonitor& Monitor() { return monitor_; }

protected:
    HRESULT PreMessageLoop() override;
    void PostMessageLoop() override;
    void OnStop() override;
    void OnShutdown() override;

private:
    FileChangeMonitor monitor_;
    std::atomic<DWORD> serviceThread_{0};
};
