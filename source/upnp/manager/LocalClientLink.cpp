/*
 * Guards the server entry and the device of a local client with one lock, and takes references
 * under it so that calls into them run outside. Dispatch reaches the action queue only while the
 * device is attached.
 */
#include "upnp/manager/LocalClientLink.h"

HRESULT LocalClientLink::GetServer(IMediaServerEntry** server)
{
    if (!server)
        return E_POINTER;
    std::lock_guard hold(lock_);
    *server = ComPtr<IMediaServerEntry>(server_).Detach();
    return *server ? S_OK : E_FAIL;
}

HRESULT LocalClientLink::DetachServer()
{
    // Declared before the lock so that they are destroyed after it is released: dropping the last
    // device reference stops its chain and waits for the thread.
    ComPtr<IMediaServerEntry> server;
    std::shared_ptr<InProcessDevice> device;
    std::lock_guard hold(lock_);
    server = std::move(server_);
    device = std::move(device_);
    return S_OK;
}

HRESULT LocalClientLink::IsOnThisMachine(BOOL* onThisMachine)
{
    if (!onThisMachine)
        return E_POINTER;
    ComPtr<IMediaServerEntry> server;
    {
        std::lock_guard hold(lock_);
        server = server_;
    }
    *onThisMachine = FALSE;
    // A detached client answers S_OK with FALSE.
    return server ? server->IsOnThisMachine(onThisMachine) : S_OK;
}

HRESULT LocalClientLink::Dispatch(UpnpAction* action, IUnknown* requester, IUnknown* sink)
{
    if (!action)
        return E_POINTER;
    return WithQueue([&](ActionQueue& queue) {
        // The sink is set before queueing, because the chain thread may run the action at once.
        const HRESULT hr = action->SetSink(requester, sink);
        return FAILED(hr) ? hr : queue.Enqueue(action);
    });
}

std::shared_ptr<InProcessDevice> LocalClientLink::Device()
{
    std::lock_guard hold(lock_);
    return device_;
}
