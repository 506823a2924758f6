#pragma once
// The ContentDirectory action classes other than Browse and Search: their arguments as
// members, their bodies over the content service and Deliver. The actions this system
// does not carry out return 501 without touching the service.
#include "upnp/UpnpCreateElements.h"
#include "upnp/soap/CdsResultAction.h"
#include "upnp/soap/UpnpActionResults.h"

#include <memory>
#include <string>

// The actions this system refuses.
class CdsRefusedAction : public CdsAction {
public:
    using CdsAction::CdsAction;
    HRESULT Invoke() override { return UPNP_E_ACTION_FAILED; }
};

class CdsCreateObjectAction final : public CdsAction {
public:
    using CdsAction::CdsAction;
    // The server role hands the service the Elements text and the responder, whose
    // stream takes the Result; the in-process role hands the ready-made object and
    // gets the created one into result. ObjectID becomes the new id in decimal.
    HRESULT Invoke() override;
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

class CdsDestroyObjectAction final : public CdsAction {
public:
    using CdsAction::CdsAction;
    HRESULT Invoke() override;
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
class CdsGetSearchCapabilitiesAction final : public CdsAction {
public:
    using CdsAction::CdsAction;
    HRESULT Invoke() override;
    void Deliver() override;

    UpnpCapabilityList searchCaps;
};

class CdsGetSortCapabilitiesAction final : public CdsAction {
public:
    using CdsAction::CdsAction;
    HRESULT Invoke() override;
    void Deliver() override;

    UpnpCapabilityList sortCaps;
};

class CdsGetSystemUpdateIDAction final : public CdsAction {
public:
    using CdsAction::CdsAction;
    HRESULT Invoke() override;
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

// Lists of different lengths are 706 "parameter mismatch" without calling the service.
class CdsUpdateObjectAction final : public CdsAction {
public:
    using CdsAction::CdsAction;
    HRESULT Invoke() override;
    void Deliver() override;

    std::wstring objectId;
    UpnpTagValueList currentTagValue;
    UpnpTagValueList newTagValue;
};
