/*
 * Turns each ConnectionManager call into a typed action and queues it for the in-process device.
 * The five operations share one path: a CmActionBuilders function fills a local action pointer,
 * then Queue either returns the build's failure or dispatches the action over link_. The caller
 * gets only the queuing result here; the operation's own outcome goes to the sink.
 */
#include "upnp/manager/LocalConnectionManagerClient.h"

#include "upnp/control/CmActionBuilders.h"
#include "upnp/control/ServiceActionPost.h"

HRESULT LocalConnectionManagerClient::Queue(HRESULT built, UpnpAction* const& action, IConnectionManagerSink* sink)
{
    // A failed build ends here with the sink never handed on, so this HRESULT is the caller's only
    // notice.
    if (FAILED(built))
        return built;
    HeldAction held{action};
    return link_.Dispatch(action, static_cast<IConnectionManagerClient*>(this), sink);
}

HRESULT LocalConnectionManagerClient::GetProtocolInfo(IConnectionManagerSink* sink)
{
    UpnpAction* action = nullptr;
    // C++ fixes no order for evaluating arguments: passed by value, action could be copied while
    // still null, before the builder fills it.
    return Queue(CmActionBuilders::GetProtocolInfo(&action), action, sink);
}

HRESULT LocalConnectionManagerClient::PrepareForConnection(const std::wstring& remoteProtocolInfo,
                                                           const std::wstring& peerConnectionManager,
                                                           ULONG peerConnectionId, UpnpDirection direction,
                                                           IConnectionManagerSink* sink)
{
    UpnpAction* action = nullptr;
    return Queue(CmActionBuilders::PrepareForConnection(remoteProtocolInfo, peerConnectionManager, peerConnectionId,
                                                        direction, &action),
                 action, sink);
}

HRESULT LocalConnectionManagerClient::ConnectionComplete(ULONG connectionId, IConnectionManagerSink* sink)
{
    UpnpAction* action = nullptr;
    return Queue(CmActionBuilders::ConnectionComplete(connectionId, &action), action, sink);
}

HRESULT LocalConnectionManagerClient::GetCurrentConnectionIDs(IConnectionManagerSink* sink)
{
    UpnpAction* action = nullptr;
    return Queue(CmActionBuilders::GetCurrentConnectionIDs(&action), action, sink);
}

HRESULT LocalConnectionManagerClient::GetCurrentConnectionInfo(ULONG connectionId, IConnectionManagerSink* sink)
{
    UpnpAction* action = nullptr;
    return Queue(CmActionBuilders::GetCurrentConnectionInfo(connectionId, &action), action, sink);
}
