#pragma once
// The client of a remote server's ContentDirectory. Every operation becomes one typed
// SOAP action (the proxy is the requester its sink hears from). Before a Browse or
// Search reaches a server that is not the system's own, its Filter and SortCriteria
// are trimmed and its SearchCriteria adapted (RequestAdaptation.h); a Search that
// cannot match there completes at once with no objects and is never sent. Browse and
// Search fail with E_FAIL while the proxy is detached from its server.
//
// Attaching asks the server for its sort and search capabilities; their answers (the
// proxy is their sink) decide the trimming from then on, and their errors are ignored.
// The proxy is also the event sink of the subscribed service: events reach the
// registered receivers in registration order, with the receiver list's lock held.
#include "idl/ContentDirectoryClient.h"
#include "platform/com/ComObject.h"
#include "upnp/control/RequestAdaptation.h"
#include "upnp/control/ServiceProxyLink.h"
#include "upnp/gena/EventReceiverList.h"
#include "upnp/gena/ServiceEvents.h"
#include "upnp/soap/ContentDirectorySinkDefaults.h"

#include <mutex>

class ContentDirectoryProxy final
        : public ComObject<IContentDirectoryClient, ContentDirectorySinkDefaults, IServiceEventSink> {
public:
    // With one reference, unattached.
    static HRESULT CreateInstance(ContentDirectoryProxy** proxy);

    // Keeps the three (a device reference for the device), then sends the two
    // capability requests.
    HRESULT Attach(IMediaServerEntry* server, UpnpDevice* device, UpnpService* service);

    // The adaptation steps with this server's capabilities, under the lock.
    void TrimFilter(UpnpFilterList& filter, bool ownServer);
    void TrimSortCriteria(std::vector<SortCriterion>& criteria, bool ownServer);
    bool AdaptSearchCriteria(std::vector<SearchCriterion>& criteria, bool ownServer);

    // IUpnpServiceClient
    HRESULT GetServer(IMediaServerEntry** server) override { return link_.GetServer(server); }
    HRESULT DetachServer() override { return link_.DetachServer(); }
    HRESULT IsOnThisMachine(BOOL* onThisMachine) override { return link_.IsOnThisMachine(onThisMachine); }

    // IContentDirectoryClient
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
    HRESULT CanSort(const std::wstring& property, const std::wstring& attribute, BOOL* can) override;
    HRESULT CanSearch(const std::wstring& property, const std::wstring& attribute, BOOL* can) override;

    // IContentDirectorySink: the answers to the capability requests; the rest ignored.
    HRESULT OnSortCapabilities(IUnknown* requester, BOOL all, const std::wstring* capabilities, ULONG count) override;
    HRESULT OnSearchCapabilities(IUnknown* requester, BOOL all, const std::wstring* capabilities, ULONG count) override;

    // IServiceEventSink: ContainerUpdateIDs, SystemUpdateID and TransferIDs to every
    // receiver; other codes are ignored.
    void OnEvent(ServiceEventCode code, const std::string& text) override;

private:
    IContentDirectorySink* OwnSink() { return this; }
    // Posts an action from CdsActionBuilders (the build's failure is returned) and drops the
    // builder's holder. The action is taken by reference: it is read once the build has run.
    HRESULT PostBuilt(HRESULT built, UpnpAction* const& action, IContentDirectorySink* sink);
    HRESULT Post(UpnpAction& action, IContentDirectorySink* sink);

    ServiceProxyLink link_;
    EventReceiverList receivers_;
    // Guards the capabilities (recursive: receivers may call back into the proxy).
    std::recursive_mutex lock_;
    ServerCapabilities sortable_;
    ServerCapabilities searchable_;
};
