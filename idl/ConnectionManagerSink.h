/*
 * Declares the callbacks that report how a ConnectionManager action ended: OnError with a failure
 * code, or the one callback that carries that action's results.
 */
#pragma once
// Where a ConnectionManager action's outcome goes. Every call names the requester first.
#include "idl/UpnpAvTypes.h"
#include "platform/com/Unknown.h"

#include <string>

struct IConnectionManagerSink : IUnknown {
    static constexpr GUID Iid = MakeGuid("CE838454-102F-4AFA-AB1A-B96196D815DB");

    virtual HRESULT OnError(IUnknown* requester, HRESULT error) = 0;
    // Two separate lists, each a count followed by that many string pointers.
    virtual HRESULT OnProtocolInfo(IUnknown* requester, ULONG sourceCount, const wchar_t* const* sources,
                                   ULONG sinkCount, const wchar_t* const* sinks) = 0;
    virtual HRESULT OnPrepareForConnection(IUnknown* requester, ULONG connectionId, LONG avTransportId, LONG rcsId) = 0;
    virtual HRESULT OnConnectionComplete(IUnknown* requester) = 0;
    virtual HRESULT OnCurrentConnectionIDs(IUnknown* requester, ULONG count, const ULONG* ids) = 0;
    // The order is rcsId, then avTransportId, opposite to OnPrepareForConnection; both are LONG,
    // so the compiler cannot catch a mix-up.
    virtual HRESULT OnCurrentConnectionInfo(IUnknown* requester, LONG rcsId, LONG avTransportId,
                                            const std::wstring& protocolInfo, const std::wstring& peerConnectionManager,
                                            ULONG peerConnectionId, UpnpDirection direction,
                                            UpnpConnectionStatus status) = 0;
};
