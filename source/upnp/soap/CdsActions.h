#pragma once
// The ContentDirectory action classes other than Browse and Search: their arguments as
// members and Deliver. The bodies over the content services come later and return
// E_NOTIMPL until then; the actions this system does not carry out return 501 without
// touching the service.
#include "upnp/UpnpCreateElements.h"
#include "upnp/soap/CdsResultAction.h"
#include "upnp/soap/UpnpActionResults.h"

#include <memory>
#include <string>

// The bodies that are not there yet.
class CdsPendingAction : public CdsAction {
public:
    using CdsAction::CdsAction;
    HRESULT Invoke() override { return E_NOTIMPL; }
};

// The actions this system refuses.
class CdsRefusedAction : public CdsAction {
public:
    using CdsAction::CdsAction;
    HRESULT Invoke() override { return UPNP_E_ACTION_FAILED; }
};

class CdsCreateObjectAction final : public CdsPendingAction {
public:
    using CdsPendingAction::CdsPendingAction;
    HRESULT BeginResult() override { return StartResultArgument(); }
    // The sink takes the Result object; the member is empty afterwards.
    void Deliver() override;

    std::wstring containerId;
    UpnpCreateElements elements;
    std::wstring objectId;
    std::unique_ptr<MediaObject> result;
};

class CdsCreateReferenceAction final : public CdsRefusedAction {
public:
    using CdsRefusedAction::CdsRefusedAction;
    void Deliver() override;

    std::wstring containerId;
    std::wstring objectId;
    std::wstring newId;
};

class CdsDeleteResourceAction final : public CdsRefusedAction {
public:
    using CdsRefusedAction::CdsRefusedAction;
    void Deliver() override;

    std::wstring resourceUri;
};

class CdsDestroyObjectAction final : public CdsPendingAction {
public:
    using CdsPendingAction::CdsPendingAction;
    void Deliver() override;

    std::wstring objectId;
};

// ExportResource and ImportResource: the same arguments, each its own sink operation.
class CdsTransferResourceAction : public CdsRefusedAction {
public:
    using CdsRefusedAction::CdsRefusedAction;

    std::wstring sourceUri;
    std::wstring destinationUri;
    ULONG transferId = 0;
};

class CdsExportResourceAction final : public CdsTransferResourceAction {
public:
    using CdsTransferResourceAction::CdsTransferResourceAction;
    void Deliver() override;
};

class CdsImportResourceAction final : public CdsTransferResourceAction {
public:
    using CdsTransferResourceAction::CdsTransferResourceAction;
    void Deliver() override;
};

// GetSearchCapabilities (searchCaps) and GetSortCapabilities (sortCaps): no list means
// every property ("*").
class CdsGetSearchCapabilitiesAction final : public CdsPendingAction {
public:
    using CdsPendingAction::CdsPendingAction;
    void Deliver() override;

    UpnpCapabilityList searchCaps;
};

class CdsGetSortCapabilitiesAction final : public CdsPendingAction {
public:
    using CdsPendingAction::CdsPendingAction;
    void Deliver() override;

    UpnpCapabilityList sortCaps;
};

class CdsGetSystemUpdateIDAction final : public CdsPendingAction {
public:
    using CdsPendingAction::CdsPendingAction;
    void Deliver() override;

    ULONG id = 0;
};

class CdsGetTransferProgressAction final : public CdsRefusedAction {
public:
    using CdsRefusedAction::CdsRefusedAction;
    void Deliver() override;

    ULONG transferId = 0;
    LONGLONG transferLength = 0;
    LONGLONG transferTotal = 0;
    UpnpTransferStatus transferStatus = utsError;
};

class CdsStopTransferResourceAction final : public CdsRefusedAction {
public:
    using CdsRefusedAction::CdsRefusedAction;
    void Deliver() override;

    ULONG transferId = 0;
};

class CdsUpdateObjectAction final : public CdsPendingAction {
public:
    using CdsPendingAction::CdsPendingAction;
    void Deliver() override;

    std::wstring objectId;
    UpnpTagValueList currentTagValue;
    UpnpTagValueList newTagValue;
};
