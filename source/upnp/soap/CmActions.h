#pragma once
// The ConnectionManager action classes: their arguments as members and Deliver.
// GetCurrentConnectionInfo always answers 706 and PrepareForConnection 501 without
// touching the service; the other bodies ask the service.
#include "idl/ConnectionManagerService.h"
#include "idl/ConnectionManagerSink.h"
#include "upnp/soap/UpnpAction.h"
#include "upnp/soap/UpnpActionResults.h"

#include <string>
#include <vector>

using CmAction = UpnpServiceAction<IConnectionManagerService, IConnectionManagerSink>;

class CmConnectionCompleteAction final : public CmAction {
public:
    using CmAction::CmAction;
    HRESULT Invoke() override;
    void Deliver() override;

    ULONG connectionId = 0;
};

class CmGetCurrentConnectionIDsAction final : public CmAction {
public:
    using CmAction::CmAction;
    HRESULT Invoke() override;
    void Deliver() override;

    std::vector<ULONG> connectionIds;
};

class CmGetCurrentConnectionInfoAction final : public CmAction {
public:
    using CmAction::CmAction;
    HRESULT Invoke() override { return UPNP_E_INVALID_CONNECTION_REFERENCE; }
    void Deliver() override;

    ULONG connectionId = 0;
    LONG avTransportId = 0;
    LONG rcsId = 0;
    std::wstring protocolInfo;
    std::wstring peerConnectionManager;
    ULONG peerConnectionId = 0;
    UpnpDirection direction = udOutput;
    UpnpConnectionStatus status = ucsUnknown;
};

class CmGetProtocolInfoAction final : public CmAction {
public:
    using CmAction::CmAction;
    HRESULT Invoke() override;
    // The two lists go to the sink as plain arrays of string pointers.
    void Deliver() override;

    std::vector<std::wstring> source;
    std::vector<std::wstring> sink;
};

class CmPrepareForConnectionAction final : public CmAction {
public:
    using CmAction::CmAction;
    HRESULT Invoke() override { return UPNP_E_ACTION_FAILED; }
    void Deliver() override;

    std::wstring remoteProtocolInfo;
    std::wstring peerConnectionManager;
    ULONG peerConnectionId = 0;
    UpnpDirection direction = udOutput;
    ULONG connectionId = 0;
    LONG avTransportId = 0;
    LONG rcsId = 0;
};
