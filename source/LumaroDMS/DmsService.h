#pragma once
// The media server's service hooks on the daemon host. Pre-message-loop: remembers
// the service thread and runs MediaServer::Start ("DMS failed to start" with the
// HRESULT when it fails; E_FAIL when the stop event ended the start). Stop: the stop
// event, stop pending, WM_QUIT to the service thread; shutdown: the stop event only.
// Post-message-loop: MediaServer::Stop.
#include "LumaroDMS/MediaServer.h"
#include "platform/service/ServiceHost.h"

#include <atomic>

class DmsService : public ServiceHost {
public:
    DmsService();
    explicit DmsService(MediaServer::Options options);

    MediaServer& Server() { return server_; }

protected:
    HRESULT PreMessageLoop() override;
    void PostMessageLoop() override;
    void OnStop() override;
    void OnShutdown() override;

private:
    MediaServer server_;
    std::atomic<DWORD> serviceThread_{0};
};
