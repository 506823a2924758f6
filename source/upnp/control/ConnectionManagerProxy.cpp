/*
 * Turns each ConnectionManager operation into a build step followed by a common post step. The
 * builder writes the new action into a local pointer; the common step then sets the sink and posts
 * through the service kept by the link. Attach has to come before the operations, since it gives
 * the link that service.
 */
#include "upnp/control/ConnectionManagerProxy.h"

#include "upnp/control/CmActionBuilders.h"
#include "upnp/control/ServiceActionPost.h"

HRESULT ConnectionManagerProxy::CreateInstance(ConnectionManagerProxy** proxy)
{
    if (!proxy)
        return E_POINTER;
    *proxy = MakeComObject<ConnectionManagerProxy>().Detach();
    return *proxy ? S_OK : E_OUTOFMEMORY;
}

HRESULT ConnectionManagerProxy::Attach(IMediaServerEntry* server, UpnpDevice* device, UpnpService* service)
{
    // Tested before the link is touched, so a refused call leaves the link as it was. A null
    // server is not refused here.
    if (!device || !service)
        return E_FAIL;
    link_.Attach(server, device, service);
    return S_OK;
}

HRESULT ConnectionManagerProxy::PostBuilt(HRESULT built, UpnpAction* const& action, IConnectionManagerSink* sink)
{
    // A failed build leaves no action to release, so this returns before the guard below takes
    // hold of the pointer.
    if (FAILED(built))
        return built;
    HeldAction held{action};
    // The sink goes in before posting because the answer is delivered through it. If that fails
    // nothing is sent, and the guard still drops the action.
    const HRESULT hr = action->SetSink(static_cast<IConnectionManagerClient*>(this), sink);
    return FAILED(hr) ? hr : PostServiceAction(link_.Service(), *action);
}

HRESULT ConnectionManagerProxy::GetProtocolInfo(IConnectionManagerSink* sink)
{
    UpnpAction* action = nullptr;
    // C++ does not fix the order in which these arguments are evaluated; a pointer passed by value
    // could be copied while still null, before the builder has set it.
    return PostBuilt(CmActionBuilders::GetProtocolInfo(&action), action, sink);
}

HRESULT ConnectionManagerProxy::PrepareForConnection(const std::wstring& remoteProtocolInfo,
                                                     const std::wstring& peerConnectionManager, ULONG peerConnectionId,
                                                     UpnpDirection direction, IConnectionManagerSink* sink)
{
    UpnpAction* action = nullptr;
    return PostBuilt(CmActionBuilders::PrepareForConnection(remoteProtocolInfo, peerConnectionManager, peerConnectionId,
                                                            direction, &action),
                     action, sink);
}

HRESULT ConnectionManagerProxy::ConnectionComplete(ULONG connectionId, IConnectionManagerSink* sink)
{
    UpnpAction* action = nullptr;
    return PostBuilt(CmActionBuilders::ConnectionComplete(connectionId, &action), action, sink);
}

HRESULT ConnectionManagerProxy::GetCurrentConnectionIDs(IConnectionManagerSink* sink)
{
    UpnpAction* action = nullptr;
    return PostBuilt(CmActionBuilders::GetCurrentConnectionIDs(&action), action, sink);
}

HRESULT ConnectionManagerProxy::GetCurrentConnectionInfo(ULONG connectionId, IConnectionManagerSink* sink)
{
    UpnpAction* action = nullptr;
    return PostBuilt(CmActionBuilders::GetCurrentConnectionInfo(connectionId, &action), action, sink);
}
