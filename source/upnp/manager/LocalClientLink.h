#pragma once
// What each client of the in-process server keeps: its server entry and the device
// whose queue runs its actions, both until it is detached. The IUpnpServiceClient
// operations of the local clients are answered here; a detached client queues
// nothing more (E_FAIL).
#include "idl/MediaServerEntry.h"
#include "platform/com/ComPtr.h"
#include "upnp/manager/InProcessDevice.h"

#include <memory>
#include <mutex>

class LocalClientLink {
public:
    LocalClientLink(IMediaServerEntry* server, std::shared_ptr<InProcessDevice> device)
            : server_(server),
              device_(std::move(device))
    {}

    HRESULT GetServer(IMediaServerEntry** server);
    // Lets go of the entry and the device.
    HRESULT DetachServer();
    HRESULT IsOnThisMachine(BOOL* onThisMachine);

    // Gives the action the requester and sink, then queues it; the caller keeps its own
    // holder and releases it afterwards.
    HRESULT Dispatch(UpnpAction* action, IUnknown* requester, IUnknown* sink);
    // Runs queue with the device's queue while attached; E_FAIL once detached.
    template <class Queue>
    HRESULT WithQueue(Queue queue)
    {
        const std::shared_ptr<InProcessDevice> device = Device();
        return device ? queue(device->Queue()) : E_FAIL;
    }

private:
    std::shared_ptr<InProcessDevice> Device();

    std::mutex lock_;
    ComPtr<IMediaServerEntry> server_;
    std::shared_ptr<InProcessDevice> device_;
};
