/*
 * Binds a remote device to the entry that the rest of the program queries, and takes that binding
 * apart again. Attach pins the root device, copies the identity texts as wide strings, then builds
 * a proxy for each of the two services it finds and stores it in its slot. GetService hands
 * clients out from the slots, and Disconnect empties them. The lock guards the slots, while
 * attaching and detaching proxies and subscribing run outside it.
 */
#include "upnp/control/RemoteServerEntry.h"

#include "platform/text/Utf.h"
#include "upnp/control/ConnectionManagerProxy.h"
#include "upnp/control/ContentDirectoryProxy.h"

ComPtr<RemoteServerEntry> RemoteServerEntry::Create()
{
    return MakeComObject<RemoteServerEntry>();
}

HRESULT RemoteServerEntry::Attach(UpnpDevice* device, bool onThisMachine, bool ownModel)
{
    if (!device)
        return E_FAIL;
    UpnpDevice* root = device->Root();
    UpnpControlPoint* controlPoint = root->controlPoint;
    {
        std::lock_guard hold(lock_);
        // The service pointers stored below point into this device tree, so the entry keeps a
        // reference on its root; Disconnect leaves that hold in place.
        device_ = std::make_unique<DeviceReferenceHold>(controlPoint->shared_from_this(), root);
        onThisMachine_ = onThisMachine;
        ownModel_ = ownModel;
        udn_ = Utf8ToWide(device->udn);
        friendlyName_ = Utf8ToWide(device->friendlyName);
        manufacturer_ = Utf8ToWide(device->manufacturer);
        modelName_ = Utf8ToWide(device->modelName);
        modelNumber_ = Utf8ToWide(device->modelNumber);
        contentDirectory_ = device->FindService(ContentDirectoryType);
        connectionManager_ = device->FindService(ConnectionManagerType);
    }
    if (contentDirectory_) {
        ComPtr<ContentDirectoryProxy> proxy;
        // A proxy that cannot be created or attached leaves its slot empty, and Attach still
        // succeeds.
        if (SUCCEEDED(ContentDirectoryProxy::CreateInstance(&proxy))
            && SUCCEEDED(proxy->Attach(this, device, contentDirectory_))) {
            {
                std::lock_guard hold(lock_);
                slots_[usiContentDirectory] = ComPtr<IUpnpServiceClient>(proxy.Get());
            }
            controlPoint->SubscribeService(contentDirectory_, proxy.Get());
        }
    }
    if (connectionManager_) {
        ComPtr<ConnectionManagerProxy> proxy;
        if (SUCCEEDED(ConnectionManagerProxy::CreateInstance(&proxy))
            && SUCCEEDED(proxy->Attach(this, device, connectionManager_))) {
            std::lock_guard hold(lock_);
            slots_[usiConnectionManager] = ComPtr<IUpnpServiceClient>(proxy.Get());
        }
    }
    return S_OK;
}

HRESULT RemoteServerEntry::IsOnThisMachine(BOOL* onThisMachine)
{
    if (!onThisMachine)
        return E_POINTER;
    *onThisMachine = onThisMachine_ ? TRUE : FALSE;
    return S_OK;
}

HRESULT RemoteServerEntry::IsOwnServerModel(BOOL* ownModel)
{
    if (!ownModel)
        return E_POINTER;
    *ownModel = ownModel_ ? TRUE : FALSE;
    return S_OK;
}

HRESULT RemoteServerEntry::GetService(UpnpServiceIndex index, BOOL excludeRecorder, IUpnpServiceClient** client)
{
    std::lock_guard hold(lock_);
    return GetSlotService(slots_, index, excludeRecorder, client);
}

HRESULT RemoteServerEntry::Disconnect()
{
    ServerEntrySlots released;
    UpnpService* subscribed = nullptr;
    {
        std::lock_guard hold(lock_);
        // Taking the slots and the pointer out under the lock makes a second Disconnect find
        // nothing, so the subscription is cancelled once, and the clients are detached without the
        // lock held.
        released.swap(slots_);
        subscribed = std::exchange(contentDirectory_, nullptr);
    }
    if (subscribed)
        subscribed->device->Root()->controlPoint->Unsubscribe(subscribed);
    for (auto& client : released)
        if (client)
            client->DetachServer();
    return S_OK;
}
