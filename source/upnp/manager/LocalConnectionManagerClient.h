#pragma once
// The in-process server's ConnectionManager client: every operation builds its typed
// action and queues it for the device chain; the outcome reaches the sink on that
// thread, with this client as the requester.
#include "idl/ConnectionManagerClient.h"
#include "platform/com/ComObject.h"
#include "upnp/manager/LocalClientLink.h"

class LocalConnectionManagerClient final : public ComObject<IConnectionManagerClient> {
public:
    LocalConnectionManagerClient(IMediaServerEntry* server, std::shared_ptr<InProcessDevice> device)
            : link_(server, std::move(device))
    {}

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
    // Queues an action from CmActionBuilders (the build's failure is returned); the action
    // is taken by reference, read once the build has run.
    HRESULT Queue(HRESULT built, UpnpAction* const& action, IConnectionManagerSink* sink);

    LocalClientLink link_;
};
