#pragma once
// The client of a remote server's ConnectionManager: every operation becomes one typed
// SOAP action, answered through the caller's sink with the proxy as the requester.
// Its events are not subscribed.
#include "idl/ConnectionManagerClient.h"
#include "platform/com/ComObject.h"
#include "upnp/control/ServiceProxyLink.h"

class ConnectionManagerProxy final : public ComObject<IConnectionManagerClient> {
public:
    // With one reference, unattached.
    static HRESULT CreateInstance(ConnectionManagerProxy** proxy);
    // Keeps the three, a device reference for the device.
    HRESULT Attach(IMediaServerEntry* server, UpnpDevice* device, UpnpService* service);

    HRESULT GetServer(IMediaServerEntry** server) override { return link_.GetServer(server); }
    HRESULT DetachServer() override { return link_.DetachServer(); }
    HRESULT IsOnThisMachine(BOOL* onThisMachine) override { return link_.IsOnThisMachine(onThisMachine); }

    HRESULT GetProtocolInfo(IConnectionManagerSink* sink) override;
    HRESULT PrepareForConnection(const std::wstring& remoteProtocolInfo, const std::wstring& peerConnectionManager,
                                 ULONG peerConnectionId, UpnpDirection direction,
                                 IConnectionManagerSink* sink) override;
    HRESULT ConnectionComplete(ULONG connectionId, IConnectionManagerSink* sink) override;
    HRESULT GetCurrentConnectionIDs(IConnectionManagerSink* sink) override;
    HRESULT GetCurrentConnectionInfo(ULONG connectionId, IConnectionManagerSink* sink) override;

private:
    // Sets the sink and posts an action from CmActionBuilders (the build's failure is
    // returned); the action is taken by reference, read once the build has run.
    HRESULT PostBuilt(HRESULT built, UpnpAction* const& action, IConnectionManagerSink* sink);

    ServiceProxyLink link_;
};
