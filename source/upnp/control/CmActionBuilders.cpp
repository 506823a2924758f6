/*
 * Creates the ConnectionManager request objects, one function per operation. Each function gives a
 * shared template its action type, its operation code and a fill step that copies the arguments
 * in; operations without arguments pass an empty fill. Nothing is sent here, so a successful call
 * leaves the caller with an action it still has to post and release.
 */
#include "upnp/control/CmActionBuilders.h"

#include "upnp/control/ServiceActionPost.h"
#include "upnp/soap/CmActions.h"

namespace {

// Runs fill before returning and does not keep it, which is why the lambdas below may capture
// their callers' arguments by reference.
template <class Action, class Fill>
HRESULT Build(UpnpActionId id, UpnpAction** action, Fill fill)
{
    if (!action)
        return E_POINTER;
    Action* made = NewHeldAction<Action>(id, usiConnectionManager);
    *action = made;
    // The out pointer is already written at this point, so a failed allocation leaves the caller
    // with null and not a stale value, and fill is never run on a null action.
    if (!made)
        return E_OUTOFMEMORY;
    fill(*made);
    return S_OK;
}

}

namespace CmActionBuilders {

HRESULT GetProtocolInfo(UpnpAction** action)
{
    return Build<CmGetProtocolInfoAction>(uaiGetProtocolInfo, action, [](CmGetProtocolInfoAction&) {});
}

HRESULT PrepareForConnection(const std::wstring& remoteProtocolInfo, const std::wstring& peerConnectionManager,
                             ULONG peerConnectionId, UpnpDirection direction, UpnpAction** action)
{
    return Build<CmPrepareForConnectionAction>(uaiPrepareForConnection, action,
                                               [&](CmPrepareForConnectionAction& prepare) {
                                                   prepare.remoteProtocolInfo = remoteProtocolInfo;
                                                   prepare.peerConnectionManager = peerConnectionManager;
                                                   prepare.peerConnectionId = peerConnectionId;
                                                   prepare.direction = direction;
                                               });
}

HRESULT ConnectionComplete(ULONG connectionId, UpnpAction** action)
{
    return Build<CmConnectionCompleteAction>(uaiConnectionComplete, action, [&](CmConnectionCompleteAction& complete) {
        complete.connectionId = connectionId;
    });
}

HRESULT GetCurrentConnectionIDs(UpnpAction** action)
{
    return Build<CmGetCurrentConnectionIDsAction>(uaiGetCurrentConnectionIDs, action,
                                                  [](CmGetCurrentConnectionIDsAction&) {});
}

HRESULT GetCurrentConnectionInfo(ULONG connectionId, UpnpAction** action)
{
    return Build<CmGetCurrentConnectionInfoAction>(
        uaiGetCurrentConnectionInfo, action,
        [&](CmGetCurrentConnectionInfoAction& info) { info.connectionId = connectionId; });
}

}
