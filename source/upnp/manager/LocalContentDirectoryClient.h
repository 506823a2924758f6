#pragma once
// The in-process server's ContentDirectory client: every operation builds its typed
// action and queues it for the device chain, where it runs against the library; the
// outcome reaches the sink on that thread, with this client as the requester. A
// CreateObject hands its object to the action as it is. The server sorts and searches
// on every property.
//
// As the services' update listener it passes the library's changes to the registered
// receivers: SystemUpdateID with the receiver list's lock held, ContainerUpdateIDs to a
// copy of the list outside it.
#include "idl/ContentDirectoryClient.h"
#include "idl/UpdateIdListener.h"
#include "platform/com/ComObject.h"
#include "upnp/gena/EventReceiverList.h"
#include "upnp/manager/LocalClientLink.h"

class LocalContentDirectoryClient final : public ComObject<IContentDirectoryClient, IUpdateIdListener> {
public:
    LocalContentDirectoryClient(IMediaServerEntry* server, std::shared_ptr<InProcessDevice> device)
            : link_(server, std::move(device))
    {}

    HRESULT GetServer(IMediaServerEntry** server) override { return link_.GetServer(server); }
    HRESULT DetachServer() override { return link_.DetachServer(); }
    HRESULT IsOnThisMachine(BOOL* onThisMachine) override { return link_.IsOnThisMachine(onThisMachine); }

    HRESULT AddEventReceiver(IContentDirectoryEvents* receiver) override { return receivers_.Add(receiver); }
    HRESULT RemoveEventReceiver(IContentDirectoryEvents* receiver) override { return receivers_.Remove(receiver); }
    HRESULT Browse(const std::wstring& objectId, UpnpBrowseFlag browseFlag, UpnpFilterList filter,
                   std::vector<SortCriterion> sortCriteria, ULONG startingIndex, ULONG requestedCount,
                   IContentDirectorySink* sink, ICancelToken* cancel) override;
    HRESULT GetSortCapabilities(IContentDirectorySink* sink) override;
    HRESULT GetSearchCapabilities(IContentDirectorySink* sink) override;
    HRESULT GetSystemUpdateID(IContentDirectorySink* sink) override;
    HRESULT Search(const std::wstring& containerId, std::vector<SearchCriterion> searchCriteria, UpnpFilterList filter,
                   std::vector<SortCriterion> sortCriteria, ULONG startingIndex, ULONG requestedCount,
                   IContentDirectorySink* sink, ICancelToken* cancel) override;
    HRESULT CreateObject(const std::wstring& containerId, std::unique_ptr<MediaObject> object,
                         IContentDirectorySink* sink) override;
    HRESULT DestroyObject(const std::wstring& objectId, IContentDirectorySink* sink) override;
    HRESULT UpdateObject(const std::wstring& objectId, std::unique_ptr<MediaElement>* currentValues,
                         std::unique_ptr<MediaElement>* newValues, ULONG count, IContentDirectorySink* sink) override;
    HRESULT ImportResource(const std::wstring& sourceUri, const std::wstring& destinationUri,
                           IContentDirectorySink* sink) override;
    HRESULT ExportResource(const std::wstring& sourceUri, const std::wstring& destinationUri,
                           IContentDirectorySink* sink) override;
    HRESULT StopTransferResource(ULONG transferId, IContentDirectorySink* sink) override;
    HRESULT GetTransferProgress(ULONG transferId, IContentDirectorySink* sink) override;
    HRESULT DeleteResource(const std::wstring& resourceUri, IContentDirectorySink* sink) override;
    HRESULT CreateReference(const std::wstring& containerId, const std::wstring& objectId,
                            IContentDirectorySink* sink) override;
    HRESULT CanSort(const std::wstring&, const std::wstring&, BOOL* can) override { return Always(can); }
    HRESULT CanSearch(const std::wstring&, const std::wstring&, BOOL* can) override { return Always(can); }

    HRESULT OnSystemUpdateId(DWORD id) override;
    HRESULT OnContainerUpdateIds(const ContainerUpdateRecord* records, ULONG count) override;

private:
    static HRESULT Always(BOOL* can);
    // Queues a built action (the build's failure is returned) and drops the builder's holder.
    // The action is taken by reference, so that it is read only once the build has run.
    HRESULT Queue(HRESULT built, UpnpAction* const& action, IContentDirectorySink* sink);

    LocalClientLink link_;
    EventReceiverList receivers_;
};
