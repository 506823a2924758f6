#pragma once
// The typed ConnectionManager actions of the client operations, made and filled but not
// sent: each gives a new action holding one holder for the caller (who releases it
// after dispatching); E_OUTOFMEMORY when it cannot be made, *action null then.
#include "upnp/UpnpArgValue.h"
#include "upnp/soap/UpnpAction.h"

#include <string>

namespace CmActionBuilders {

HRESULT GetProtocolInfo(UpnpAction** action);
HRESULT PrepareForConnection(const std::wstring& remoteProtocolInfo, const std::wstring& peerConnectionManager,
                             ULONG peerConnectionId, UpnpDirection direction, UpnpAction** action);
HRESULT ConnectionComplete(ULONG connectionId, UpnpAction** action);
HRESULT GetCurrentConnectionIDs(UpnpAction** action);
HRESULT GetCurrentConnectionInfo(ULONG connectionId, UpnpAction** action);

}
