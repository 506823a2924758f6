#pragma once
// Browse and Search: their Result is a stream of media objects rather than a value, their
// response is parsed while it arrives, and their requester can cancel them through a
// cancel token. The receiver hands every object to the sink's OnResultObject at once;
// OnBrowse or OnSearch follows with the counts.
#include "avvocab/UpnpSortCriteria.h"
#include "idl/CancelToken.h"
#include "idl/ContentDirectoryService.h"
#include "idl/ContentDirectorySink.h"
#include "idl/UpnpAvTypes.h"
#include "medialib/didl/DidlObjectSink.h"
#include "medialib/store/query/CancelCallback.h"
#include "upnp/soap/UpnpAction.h"

#include <string>
#include <vector>

using CdsAction = UpnpServiceAction<IContentDirectoryService, IContentDirectorySink>;

class CdsResultAction;

// Takes the objects of the Result; E_FAIL while the action has no sink, E_ABORT once
// its requester cancelled.
class CdsResultReceiver final : public DidlObjectSink {
public:
    explicit CdsResultReceiver(CdsResultAction& action) : action_(action) {}
    HRESULT Take(std::unique_ptr<MediaObject>&& object) override;

private:
    CdsResultAction& action_;
};

// Holds the requester's cancel token (or none) and answers whether it was cancelled;
// the store's Search asks it through CancelCallback.
class CdsCancelProbe final : public CancelCallback {
public:
    explicit CdsCancelProbe(ICancelToken* token) : token_(token) {}
    BOOL IsCancelled();
    BOOL ShouldCancel() override { return IsCancelled(); }

private:
    ComPtr<ICancelToken> token_;
};

class CdsResultAction : public CdsAction {
public:
    // cancel may be null (the factories give none).
    CdsResultAction(UpnpResponder* responder, UpnpActionId id, UpnpServiceIndex service, ICancelToken* cancel)
            : CdsAction(responder, id, service, true),
              cancelProbe(cancel)
    {}

    BOOL IsCancelled() override { return cancelProbe.IsCancelled(); }
    HRESULT BeginResult() override { return StartResultArgument(); }
    // In-process role (no responder): the service hands the objects to the receiver,
    // local and own-client flags 1, nothing logged. Server role: the service writes the
    // Result into the responder's stream (local flag 0, the responder's own-client
    // flag); then the counters follow. A failure before the Result started is returned
    // unchanged; one after it is logged and answered as success.
    HRESULT Invoke() override;
    // The receiver's way to the sink's OnResultObject; E_FAIL without a sink, E_ABORT
    // once the requester cancelled.
    HRESULT PassResultObject(std::unique_ptr<MediaObject>&& object);

    UpnpFilterList filter;
    ULONG startingIndex = 0;
    ULONG requestedCount = 0;
    std::vector<SortCriterion> sortCriteria;
    ULONG numberReturned = 0;
    ULONG totalMatches = 0;
    ULONG updateId = 0;
    CdsResultReceiver receiver{*this};
    UpnpStreamedResult result{&receiver};
    CdsCancelProbe cancelProbe;

protected:
    // The service's Browse or Search with this action's arguments.
    virtual HRESULT CallService(const ServerAddressRecord* addresses, BOOL local, BOOL ownClient,
                                DidlObjectSink* resultReceiver, UpnpResponder* responder, UpnpAction* action) = 0;
};

class CdsBrowseAction final : public CdsResultAction {
public:
    using CdsResultAction::CdsResultAction;
    void Deliver() override;

    std::wstring objectId;
    UpnpBrowseFlag browseFlag = ubfBrowseMetadata;

protected:
    HRESULT CallService(const ServerAddressRecord* addresses, BOOL local, BOOL ownClient,
                        DidlObjectSink* resultReceiver, UpnpResponder* responder, UpnpAction* action) override;
};

class CdsSearchAction final : public CdsResultAction {
public:
    using CdsResultAction::CdsResultAction;
    void Deliver() override;

    // Read as a 64-bit decimal number; a text that is not one searches the root.
    std::wstring containerId;
    std::vector<SearchCriterion> searchCriteria;

protected:
    HRESULT CallService(const ServerAddressRecord* addresses, BOOL local, BOOL ownClient,
                        DidlObjectSink* resultReceiver, UpnpResponder* responder, UpnpAction* action) override;
};
