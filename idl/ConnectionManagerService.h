/*
 * Declares the abstract interface through which a connection is opened, looked up and closed by
 * its id. PrepareForConnection hands out the id that GetCurrentConnectionInfo and
 * ConnectionComplete take later. Results come back through out pointers, next to the HRESULT.
 */
#pragma once
// The ConnectionManager implementation that the action objects call.
#include "idl/UpnpAvTypes.h"
#include "platform/com/Unknown.h"

#include <string>
#include <string_view>
#include <vector>

struct IConnectionManagerService : IUnknown {
    static constexpr GUID Iid = MakeGuid("FD84C80C-0EFA-4F90-B39D-893E286FA2F9");

    virtual HRESULT GetProtocolInfo(std::vector<std::wstring>* source, std::vector<std::wstring>* sink) = 0;
    virtual HRESULT PrepareForConnection(std::wstring_view remoteProtocolInfo, std::wstring_view peerConnectionManager,
                                         ULONG peerConnectionId, UpnpDirection direction, ULONG* connectionId,
                                         LONG* avTransportId, LONG* rcsId) = 0;
    virtual HRESULT ConnectionComplete(ULONG connectionId) = 0;
    virtual HRESULT GetCurrentConnectionIDs(std::vector<ULONG>* connectionIds) = 0;
    // Here rcsId comes before avTransportId, the reverse of PrepareForConnection. Both are LONG
    // pointers, so swapped arguments would compile unnoticed.
    virtual HRESULT GetCurrentConnectionInfo(ULONG connectionId, LONG* rcsId, LONG* avTransportId,
                                             std::wstring* protocolInfo, std::wstring* peerConnectionManager,
                                             ULONG* peerConnectionId, UpnpDirection* direction,
                                             UpnpConnectionStatus* status) = 0;
};
