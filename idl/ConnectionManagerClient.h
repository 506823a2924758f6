#pragma once
// The client side of one server's ConnectionManager: one typed operation per action,
// answered through the sink with this client as the requester (see
// ContentDirectoryClient.h for the common rules).
#include "idl/ConnectionManagerSink.h"
#include "idl/UpnpServiceClient.h"

#include <string>

struct IConnectionManagerClient : IUpnpServiceClient {
    static constexpr GUID Iid = MakeGuid("539A76ED-0884-4022-A5AD-6CBF8E0907DC");
    using Base = IUpnpServiceClient;

    virtual HRESULT GetProtocolInfo(IConnectionManagerSink* sink) = 0;
    virtual HRESULT PrepareForConnection(const std::wstring& remoteProtocolInfo,
                                         const std::wstring& peerConnectionManager, ULONG peerConnectionId,
                                         UpnpDirection direction, IConnectionManagerSink* sink) = 0;
    virtual HRESULT ConnectionComplete(ULONG connectionId, IConnectionManagerSink* sink) = 0;
    virtual HRESULT GetCurrentConnectionIDs(IConnectionManagerSink* sink) = 0;
    virtual HRESULT GetCurrentConnectionInfo(ULONG connectionId, IConnectionManagerSink* sink) = 0;
};
