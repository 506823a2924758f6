#pragma once
// The ConnectionManager service of the media servers: the protocols the server streams
// and its one connection, 0. Connections are neither prepared nor completed.
#include "idl/ConnectionManagerService.h"
#include "platform/com/ComObject.h"

class LocalConnectionManager final : public ComObject<IConnectionManagerService> {
public:
    // The 16 source protocols, new strings every call; no sink protocol.
    HRESULT GetProtocolInfo(std::vector<std::wstring>* source, std::vector<std::wstring>* sink) override;
    HRESULT PrepareForConnection(std::wstring_view remoteProtocolInfo, std::wstring_view peerConnectionManager,
                                 ULONG peerConnectionId, UpnpDirection direction, ULONG* connectionId,
                                 LONG* avTransportId, LONG* rcsId) override;
    HRESULT ConnectionComplete(ULONG connectionId) override;
    HRESULT GetCurrentConnectionIDs(std::vector<ULONG>* connectionIds) override;
    HRESULT GetCurrentConnectionInfo(ULONG connectionId, LONG* rcsId, LONG* avTransportId, std::wstring* protocolInfo,
                                     std::wstring* peerConnectionManager, ULONG* peerConnectionId,
                                     UpnpDirection* direction, UpnpConnectionStatus* status) override;
};
