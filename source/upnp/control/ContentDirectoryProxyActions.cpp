#include "upnp/control/ContentDirectoryProxy.h"

#include "medialib/didl/DidlWriter.h"
#include "upnp/control/ServiceActionPost.h"
#include "upnp/soap/CdsActions.h"

HRESULT ContentDirectoryProxy::Post(UpnpAction& action, IContentDirectorySink* sink)
{
    HRESULT hr = action.SetSink(static_cast<IContentDirectoryClient*>(this), sink);
    if (FAILED(hr))
        return hr;
    return PostServiceAction(link_.Service(), action);
}

template <class Action>
HRESULT ContentDirectoryProxy::PostPlain(UpnpActionId id, IContentDirectorySink* sink)
{
    return PostFilled<Action>(id, sink, [](Action&) { return S_OK; });
}

template <class Action, class Fill>
HRESULT ContentDirectoryProxy::PostFilled(UpnpActionId id, IContentDirectorySink* sink, Fill fill)
{
    HeldAction held{NewHeldAction<Action>(id, usiContentDirectory)};
    if (!held.action)
        return E_OUTOFMEMORY;
    const HRESULT hr = fill(static_cast<Action&>(*held.action));
    return FAILED(hr) ? hr : Post(*held.action, sink);
}

HRESULT ContentDirectoryProxy::Browse(const std::wstring& objectId, UpnpBrowseFlag browseFlag,
                                      UpnpFilterList filter, std::vector<SortCriterion> sortCriteria,
                                      ULONG startingIndex, ULONG requestedCount, IContentDirectorySink* sink,
                                      ICancelToken* cancel)
{
    bool attached = false;
    const bool own = link_.IsOwnServer(&attached);
    if (!attached)
        return E_FAIL;
    HeldAction held{NewHeldAction<CdsBrowseAction>(uaiBrowse, usiContentDirectory, cancel)};
    if (!held.action)
        return E_OUTOFMEMORY;
    auto& browse = static_cast<CdsBrowseAction&>(*held.action);
    browse.objectId = objectId;
    browse.browseFlag = browseFlag;
    browse.filter = std::move(filter);
    browse.sortCriteria = std::move(sortCriteria);
    browse.startingIndex = startingIndex;
    browse.requestedCount = requestedCount;
    TrimFilter(browse.filter, own);
    TrimSortCriteria(browse.sortCriteria, own);
    return Post(browse, sink);
}

HRESULT ContentDirectoryProxy::Search(const std::wstring& containerId,
                                      std::vector<SearchCriterion> searchCriteria, UpnpFilterList filter,
                                      std::vector<SortCriterion> sortCriteria, ULONG startingIndex,
                                      ULONG requestedCount, IContentDirectorySink* sink, ICancelToken* cancel)
{
    bool attached = false;
    const bool own = link_.IsOwnServer(&attached);
    if (!attached)
        return E_FAIL;
    HeldAction held{NewHeldAction<CdsSearchAction>(uaiSearch, usiContentDirectory, cancel)};
    if (!held.action)
        return E_OUTOFMEMORY;
    auto& search = static_cast<CdsSearchAction&>(*held.action);
    search.containerId = containerId;
    search.searchCriteria = std::move(searchCriteria);
    search.filter = std::move(filter);
    search.sortCriteria = std::move(sortCriteria);
    search.startingIndex = startingIndex;
    search.requestedCount = requestedCount;
    if (!AdaptSearchCriteria(search.searchCriteria, own)) {
        // Nothing there can match: the answer is an empty result, given at once.
        HRESULT hr = search.SetSink(static_cast<IContentDirectoryClient*>(this), sink);
        if (FAILED(hr))
            return hr;
        search.Deliver();
        return S_OK;
    }
    TrimFilter(search.filter, own);
    TrimSortCriteria(search.sortCriteria, own);
    return Post(search, sink);
}

HRESULT ContentDirectoryProxy::GetSortCapabilities(IContentDirectorySink* sink)
{
    return PostPlain<CdsGetSortCapabilitiesAction>(uaiGetSortCapabilities, sink);
}

HRESULT ContentDirectoryProxy::GetSearchCapabilities(IContentDirectorySink* sink)
{
    return PostPlain<CdsGetSearchCapabilitiesAction>(uaiGetSearchCapabilities, sink);
}

HRESULT ContentDirectoryProxy::GetSystemUpdateID(IContentDirectorySink* sink)
{
    return PostPlain<CdsGetSystemUpdateIDAction>(uaiGetSystemUpdateID, sink);
}

HRESULT ContentDirectoryProxy::CreateObject(const std::wstring& containerId,
                                            std::unique_ptr<MediaObject> object, IContentDirectorySink* sink)
{
    // The object is written as the Elements text and freed with this frame.
    return PostFilled<CdsCreateObjectAction>(uaiCreateObject, sink, [&](CdsCreateObjectAction& create) {
        create.containerId = containerId;
        return object ? DidlWriter::WriteDocument(*object, true, &create.elements.text) : E_POINTER;
    });
}

HRESULT ContentDirectoryProxy::DestroyObject(const std::wstring& objectId, IContentDirectorySink* sink)
{
    return PostFilled<CdsDestroyObjectAction>(uaiDestroyObject, sink, [&](CdsDestroyObjectAction& destroy) {
        destroy.objectId = objectId;
        return S_OK;
    });
}

HRESULT ContentDirectoryProxy::UpdateObject(const std::wstring& objectId,
                                            std::unique_ptr<MediaElement>* currentValues,
                                            std::unique_ptr<MediaElement>* newValues, ULONG count,
                                            IContentDirectorySink* sink)
{
    return PostFilled<CdsUpdateObjectAction>(uaiUpdateObject, sink, [&](CdsUpdateObjectAction& update) {
        update.objectId = objectId;
        if (count > 0 && (!currentValues || !newValues))
            return E_POINTER;
        for (ULONG at = 0; at < count; ++at) {
            update.currentTagValue.push_back(std::move(currentValues[at]));
            update.newTagValue.push_back(std::move(newValues[at]));
        }
        return S_OK;
    });
}

HRESULT ContentDirectoryProxy::ImportResource(const std::wstring& sourceUri,
                                              const std::wstring& destinationUri, IContentDirectorySink* sink)
{
    return PostFilled<CdsImportResourceAction>(uaiImportResource, sink, [&](CdsImportResourceAction& import) {
        import.sourceUri = sourceUri;
        import.destinationUri = destinationUri;
        return S_OK;
    });
}

HRESULT ContentDirectoryProxy::ExportResource(const std::wstring& sourceUri,
                                              const std::wstring& destinationUri, IContentDirectorySink* sink)
{
    return PostFilled<CdsExportResourceAction>(uaiExportResource, sink,
                                               [&](CdsExportResourceAction& exported) {
                                                   exported.sourceUri = sourceUri;
                                                   exported.destinationUri = destinationUri;
                                                   return S_OK;
                                               });
}

HRESULT ContentDirectoryProxy::StopTransferResource(ULONG transferId, IContentDirectorySink* sink)
{
    return PostFilled<CdsStopTransferResourceAction>(uaiStopTransferResource, sink,
                                                     [&](CdsStopTransferResourceAction& stop) {
                                                         stop.transferId = transferId;
                                                         return S_OK;
                                                     });
}

HRESULT ContentDirectoryProxy::GetTransferProgress(ULONG transferId, IContentDirectorySink* sink)
{
    return PostFilled<CdsGetTransferProgressAction>(uaiGetTransferProgress, sink,
                                                    [&](CdsGetTransferProgressAction& progress) {
                                                        progress.transferId = transferId;
                                                        return S_OK;
                                                    });
}

HRESULT ContentDirectoryProxy::DeleteResource(const std::wstring& resourceUri, IContentDirectorySink* sink)
{
    return PostFilled<CdsDeleteResourceAction>(uaiDeleteResource, sink, [&](CdsDeleteResourceAction& remove) {
        remove.resourceUri = resourceUri;
        return S_OK;
    });
}

HRESULT ContentDirectoryProxy::CreateReference(const std::wstring& containerId, const std::wstring& objectId,
                                               IContentDirectorySink* sink)
{
    return PostFilled<CdsCreateReferenceAction>(uaiCreateReference, sink,
                                                [&](CdsCreateReferenceAction& reference) {
                                                    reference.containerId = containerId;
                                                    reference.objectId = objectId;
                                                    return S_OK;
                                                });
}
