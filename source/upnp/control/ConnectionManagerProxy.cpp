#include "upnp/control/ConnectionManagerProxy.h"

#include "upnp/control/ServiceActionPost.h"
#include "upnp/soap/CmActions.h"

HRESULT ConnectionManagerProxy::CreateInstance(ConnectionManagerProxy** proxy)
{
    if (!proxy)
        return E_POINTER;
    *proxy = MakeComObject<ConnectionManagerProxy>().Detach();
    return *proxy ? S_OK : E_OUTOFMEMORY;
}

HRESULT ConnectionManagerProxy::Attach(IMediaServerEntry* server, UpnpDevice* device, UpnpService* service)
{
    if (!device || !service)
        return E_FAIL;
    link_.Attach(server, device, service);
    return S_OK;
}

template <class Action, class Fill>
HRESULT ConnectionManagerProxy::PostFilled(UpnpActionId id, IConnectionManagerSink* sink, Fill fill)
{
    HeldAction held{NewHeldAction<Action>(id, usiConnectionManager)};
    if (!held.action)
        return E_OUTOFMEMORY;
    fill(static_cast<Action&>(*held.action));
    HRESULT hr = held.action->SetSink(static_cast<IConnectionManagerClient*>(this), sink);
    return FAILED(hr) ? hr : PostServiceAction(link_.Service(), *held.action);
}

HRESULT ConnectionManagerProxy::GetProtocolInfo(IConnectionManagerSink* sink)
{
    return PostFilled<CmGetProtocolInfoAction>(uaiGetProtocolInfo, sink, [](CmGetProtocolInfoAction&) {});
}

HRESULT ConnectionManagerProxy::PrepareForConnection(const std::wstring& remoteProtocolInfo,
                                                     const std::wstring& peerConnectionManager,
                                                     ULONG peerConnectionId, UpnpDirection direction,
                                                     IConnectionManagerSink* sink)
{
    return PostFilled<CmPrepareForConnectionAction>(uaiPrepareForConnection, sink,
                                                    [&](CmPrepareForConnectionAction& prepare) {
                                                        prepare.remoteProtocolInfo = remoteProtocolInfo;
                                                        prepare.peerConnectionManager = peerConnectionManager;
                                                        prepare.peerConnectionId = peerConnectionId;
                                                        prepare.direction = direction;
                                                    });
}

HRESULT ConnectionManagerProxy::ConnectionComplete(ULONG connectionId, IConnectionManagerSink* sink)
{
    return PostFilled<CmConnectionCompleteAction>(
        uaiConnectionComplete, sink,
        [&](CmConnectionCompleteAction& complete) { complete.connectionId = connectionId; });
}

HRESULT ConnectionManagerProxy::GetCurrentConnectionIDs(IConnectionManagerSink* sink)
{
    return PostFilled<CmGetCurrentConnectionIDsAction>(uaiGetCurrentConnectionIDs, sink,
                                                       [](CmGetCurrentConnectionIDsAction&) {});
}

HRESULT ConnectionManagerProxy::GetCurrentConnectionInfo(ULONG connectionId, IConnectionManagerSink* sink)
{
    return PostFilled<CmGetCurrentConnectionInfoAction>(
        uaiGetCurrentConnectionInfo, sink,
        [&](CmGetCurrentConnectionInfoAction& info) { info.connectionId = connectionId; });
}
