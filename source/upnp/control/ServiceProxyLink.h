#pragma once
// What both remote service proxies keep of their server: the server entry (until it is
// detached), the device tree, held with a device reference, and the service record.
// The IUpnpServiceClient operations of both proxies are answered here.
#include "idl/MediaServerEntry.h"
#include "platform/com/ComPtr.h"
#include "upnp/control/DeviceReferenceHold.h"

#include <memory>
#include <mutex>

class ServiceProxyLink {
public:
    void Attach(IMediaServerEntry* server, UpnpDevice* device, UpnpService* service);

    HRESULT GetServer(IMediaServerEntry** server);
    HRESULT DetachServer();
    HRESULT IsOnThisMachine(BOOL* onThisMachine);
    // The own-server test, asked afresh; false once detached.
    bool IsOwnServer(bool* attached);

    UpnpService* Service() const { return service_; }

private:
    ComPtr<IMediaServerEntry> Server();

    std::mutex lock_;
    ComPtr<IMediaServerEntry> server_;
    std::unique_ptr<DeviceReferenceHold> device_;
    UpnpService* service_ = nullptr;
};
