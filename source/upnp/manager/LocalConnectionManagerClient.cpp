#include "upnp/manager/LocalConnectionManagerClient.h"

#include "upnp/control/ServiceActionPost.h"
#include "upnp/soap/CmActions.h"

template <class Action, class Fill>
HRESULT LocalConnectionManagerClient::QueueFilled(UpnpActionId id, IConnectionManagerSink* sink, Fill fill)
{
    HeldAction held{NewHeldAction<Action>(id, usiConnectionManager)};
    if (!held.action)
        return E_OUTOFMEMORY;
    fill(static_cast<Action&>(*held.action));
    return link_.Dispatch(held.action, static_cast<IConnectionManagerClient*>(this), sink);
}

HRESULT LocalConnectionManagerClient::GetProtocolInfo(IConnectionManagerSink* sink)
{
    return QueueFilled<CmGetProtocolInfoAction>(uaiGetProtocolInfo, sink, [](CmGetProtocolInfoAction&) {});
}

HRESULT LocalConnectionManagerClient::PrepareForConnection(const std::wstring& remoteProtocolInfo,
                                                           const std::wstring& peerConnectionManager,
                                                           ULONG peerConnectionId, UpnpDirection direction,
                                                           IConnectionManagerSink* sink)
{
    return QueueFilled<CmPrepareForConnectionAction>(uaiPrepareForConnection, sink,
                                                     [&](CmPrepareForConnectionAction& prepare) {
                                                         prepare.remoteProtocolInfo = remoteProtocolInfo;
                                                         prepare.peerConnectionManager = peerConnectionManager;
                                                         prepare.peerConnectionId = peerConnectionId;
                                                         prepare.direction = direction;
                                                     });
}

HRESULT LocalConnectionManagerClient::ConnectionComplete(ULONG connectionId, IConnectionManagerSink* sink)
{
    return QueueFilled<CmConnectionCompleteAction>(
        uaiConnectionComplete, sink, [&](CmConnectionCompleteAction& complete) { complete.connectionId = connectionId; });
}

HRESULT LocalConnectionManagerClient::GetCurrentConnectionIDs(IConnectionManagerSink* sink)
{
    return QueueFilled<CmGetCurrentConnectionIDsAction>(uaiGetCurrentConnectionIDs, sink,
                                                        [](CmGetCurrentConnectionIDsAction&) {});
}

HRESULT LocalConnectionManagerClient::GetCurrentConnectionInfo(ULONG connectionId, IConnectionManagerSink* sink)
{
    return QueueFilled<CmGetCurrentConnectionInfoAction>(
        uaiGetCurrentConnectionInfo, sink,
        [&](CmGetCurrentConnectionInfoAction& info) { info.connectionId = connectionId; });
}
