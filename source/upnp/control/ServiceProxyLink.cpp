/*
 * Keeps a proxy's link to its server entry, which DetachServer can cut while the proxy lives on.
 * Queries take a counted copy of the entry under the lock and call it with the lock released, so a
 * concurrent detach cannot pull it away mid-call.
 */
#include "upnp/control/ServiceProxyLink.h"

void ServiceProxyLink::Attach(IMediaServerEntry* server, UpnpDevice* device, UpnpService* service)
{
    UpnpDevice* root = device->Root();
    auto hold = std::make_unique<DeviceReferenceHold>(root->controlPoint->shared_from_this(), root);
    std::lock_guard guard(lock_);
    server_ = server;
    device_ = std::move(hold);
    service_ = service;
}

ComPtr<IMediaServerEntry> ServiceProxyLink::Server()
{
    std::lock_guard guard(lock_);
    return server_;
}

HRESULT ServiceProxyLink::GetServer(IMediaServerEntry** server)
{
    if (!server)
        return E_POINTER;
    *server = nullptr;
    ComPtr<IMediaServerEntry> current = Server();
    return current ? current.CopyTo(server) : E_FAIL;
}

HRESULT ServiceProxyLink::DetachServer()
{
    // Declared before the guard, so it is destroyed after the unlock: if this was the entry's last
    // reference, its teardown runs without lock_ held.
    ComPtr<IMediaServerEntry> released;
    std::lock_guard guard(lock_);
    released = std::move(server_);
    return S_OK;
}

HRESULT ServiceProxyLink::IsOnThisMachine(BOOL* onThisMachine)
{
    if (!onThisMachine)
        return E_POINTER;
    *onThisMachine = FALSE;
    ComPtr<IMediaServerEntry> current = Server();
    return current ? current->IsOnThisMachine(onThisMachine) : S_OK;
}

bool ServiceProxyLink::IsOwnServer(bool* attached)
{
    ComPtr<IMediaServerEntry> current = Server();
    *attached = static_cast<bool>(current);
    BOOL own = FALSE;
    if (current)
        current->IsOwnServerModel(&own);
    return own != FALSE;
}
