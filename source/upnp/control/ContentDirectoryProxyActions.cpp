/*
 * Sends the ContentDirectory operations. Most of them build an action and pass it to a common step
 * that sets the sink and posts it. Browse and Search do more: they check the attachment, build the
 * action, then adapt the lists inside it to the server before posting, and a Search may be
 * answered locally instead. CreateObject makes its action here, since it has to write the object
 * out as text first.
 */
#include "upnp/control/ContentDirectoryProxy.h"

#include "medialib/didl/DidlWriter.h"
#include "upnp/control/CdsActionBuilders.h"
#include "upnp/control/ServiceActionPost.h"
#include "upnp/soap/CdsActions.h"

HRESULT ContentDirectoryProxy::Post(UpnpAction& action, IContentDirectorySink* sink)
{
    // The proxy has several interface bases, so the cast settles which of them is named as the
    // requester. The sink is set before posting so that it is in place when an answer arrives; if
    // setting it fails, nothing is sent.
    HRESULT hr = action.SetSink(static_cast<IContentDirectoryClient*>(this), sink);
    if (FAILED(hr))
        return hr;
    return PostServiceAction(link_.Service(), action);
}

// The filter and sort criteria come by value and are moved into the action, so the parameters must
// not be read after the build. Trimming then works on the action's own lists and leaves the
// caller's untouched.
HRESULT ContentDirectoryProxy::Browse(const std::wstring& objectId, UpnpBrowseFlag browseFlag, UpnpFilterList filter,
                                      std::vector<SortCriterion> sortCriteria, ULONG startingIndex,
                                      ULONG requestedCount, IContentDirectorySink* sink, ICancelToken* cancel)
{
    bool attached = false;
    // One call yields both facts: whether the server is the system's own, and whether there is a
    // server at all. The second is tested before anything is built, so this failure has nothing to
    // release.
    const bool own = link_.IsOwnServer(&attached);
    if (!attached)
        return E_FAIL;
    UpnpAction* action = nullptr;
    HRESULT hr = CdsActionBuilders::Browse(objectId, browseFlag, std::move(filter), std::move(sortCriteria),
                                           startingIndex, requestedCount, cancel, &action);
    if (FAILED(hr))
        return hr;
    // Covers every return from here on, including a failed post, so the builder's holder is
    // dropped exactly once.
    HeldAction held{action};
    // This unchecked cast relies on the builder having made a CdsBrowseAction; the two must be
    // changed together.
    auto& browse = static_cast<CdsBrowseAction&>(*action);
    TrimFilter(browse.filter, own);
    TrimSortCriteria(browse.sortCriteria, own);
    return Post(browse, sink);
}

HRESULT ContentDirectoryProxy::Search(const std::wstring& containerId, std::vector<SearchCriterion> searchCriteria,
                                      UpnpFilterList filter, std::vector<SortCriterion> sortCriteria,
                                      ULONG startingIndex, ULONG requestedCount, IContentDirectorySink* sink,
                                      ICancelToken* cancel)
{
    bool attached = false;
    const bool own = link_.IsOwnServer(&attached);
    if (!attached)
        return E_FAIL;
    UpnpAction* action = nullptr;
    HRESULT hr = CdsActionBuilders::Search(containerId, std::move(searchCriteria), std::move(filter),
                                           std::move(sortCriteria), startingIndex, requestedCount, cancel, &action);
    if (FAILED(hr))
        return hr;
    HeldAction held{action};
    auto& search = static_cast<CdsSearchAction&>(*action);
    // Criteria are adapted before the filter and sort lists because the result decides whether a
    // request is needed. When it is false, trimming those lists would be wasted work.
    if (!AdaptSearchCriteria(search.searchCriteria, own)) {
        // Nothing there can match: the answer is an empty result, given at once.
        hr = search.SetSink(static_cast<IContentDirectoryClient*>(this), sink);
        if (FAILED(hr))
            return hr;
        // Deliver needs the sink set just above. It runs before Search returns, so a caller must
        // be ready for its sink to be called before it sees S_OK.
        search.Deliver();
        return S_OK;
    }
    TrimFilter(search.filter, own);
    TrimSortCriteria(search.sortCriteria, own);
    return Post(search, sink);
}

HRESULT ContentDirectoryProxy::PostBuilt(HRESULT built, UpnpAction* const& action, IContentDirectorySink* sink)
{
    if (FAILED(built))
        return built;
    // Made only after a successful build, and it lasts until Post has returned, so the action
    // stays alive while it is being posted.
    HeldAction held{action};
    return Post(*action, sink);
}

HRESULT ContentDirectoryProxy::GetSortCapabilities(IContentDirectorySink* sink)
{
    UpnpAction* action = nullptr;
    // The capability and update id queries share one builder and differ only in the operation
    // code. Attach calls this one with the proxy as its own sink.
    return PostBuilt(CdsActionBuilders::WithoutArguments(uaiGetSortCapabilities, &action), action, sink);
}

HRESULT ContentDirectoryProxy::GetSearchCapabilities(IContentDirectorySink* sink)
{
    UpnpAction* action = nullptr;
    return PostBuilt(CdsActionBuilders::WithoutArguments(uaiGetSearchCapabilities, &action), action, sink);
}

HRESULT ContentDirectoryProxy::GetSystemUpdateID(IContentDirectorySink* sink)
{
    UpnpAction* action = nullptr;
    return PostBuilt(CdsActionBuilders::WithoutArguments(uaiGetSystemUpdateID, &action), action, sink);
}

HRESULT ContentDirectoryProxy::CreateObject(const std::wstring& containerId, std::unique_ptr<MediaObject> object,
                                            IContentDirectorySink* sink)
{
    // The object is written as the Elements text and freed with this frame.
    HeldAction held{NewHeldAction<CdsCreateObjectAction>(uaiCreateObject, usiContentDirectory)};
    // Memory is tested before the object, so a null object is reported as E_POINTER only once the
    // action exists.
    if (!held.action)
        return E_OUTOFMEMORY;
    auto& create = static_cast<CdsCreateObjectAction&>(*held.action);
    create.containerId = containerId;
    // Nothing is posted unless the whole document was written; on failure the guard releases the
    // partly filled action.
    const HRESULT hr = object ? DidlWriter::WriteDocument(*object, true, &create.elements.text) : E_POINTER;
    return FAILED(hr) ? hr : Post(create, sink);
}

HRESULT ContentDirectoryProxy::DestroyObject(const std::wstring& objectId, IContentDirectorySink* sink)
{
    UpnpAction* action = nullptr;
    return PostBuilt(CdsActionBuilders::DestroyObject(objectId, &action), action, sink);
}

HRESULT ContentDirectoryProxy::UpdateObject(const std::wstring& objectId, std::unique_ptr<MediaElement>* currentValues,
                                            std::unique_ptr<MediaElement>* newValues, ULONG count,
                                            IContentDirectorySink* sink)
{
    UpnpAction* action = nullptr;
    return PostBuilt(CdsActionBuilders::UpdateObject(objectId, currentValues, newValues, count, &action), action, sink);
}

HRESULT ContentDirectoryProxy::ImportResource(const std::wstring& sourceUri, const std::wstring& destinationUri,
                                              IContentDirectorySink* sink)
{
    UpnpAction* action = nullptr;
    // Import and export share one builder, so the operation code alone tells them apart. The
    // source comes before the destination in both.
    return PostBuilt(CdsActionBuilders::TransferResource(uaiImportResource, sourceUri, destinationUri, &action), action,
                     sink);
}

HRESULT ContentDirectoryProxy::ExportResource(const std::wstring& sourceUri, const std::wstring& destinationUri,
                                              IContentDirectorySink* sink)
{
    UpnpAction* action = nullptr;
    return PostBuilt(CdsActionBuilders::TransferResource(uaiExportResource, sourceUri, destinationUri, &action), action,
                     sink);
}

HRESULT ContentDirectoryProxy::StopTransferResource(ULONG transferId, IContentDirectorySink* sink)
{
    UpnpAction* action = nullptr;
    // Stopping a transfer and asking for its progress both need just the transfer id, so they
    // share a builder as well.
    return PostBuilt(CdsActionBuilders::TransferQuery(uaiStopTransferResource, transferId, &action), action, sink);
}

HRESULT ContentDirectoryProxy::GetTransferProgress(ULONG transferId, IContentDirectorySink* sink)
{
    UpnpAction* action = nullptr;
    return PostBuilt(CdsActionBuilders::TransferQuery(uaiGetTransferProgress, transferId, &action), action, sink);
}

HRESULT ContentDirectoryProxy::DeleteResource(const std::wstring& resourceUri, IContentDirectorySink* sink)
{
    UpnpAction* action = nullptr;
    return PostBuilt(CdsActionBuilders::DeleteResource(resourceUri, &action), action, sink);
}

HRESULT ContentDirectoryProxy::CreateReference(const std::wstring& containerId, const std::wstring& objectId,
                                               IContentDirectorySink* sink)
{
    UpnpAction* action = nullptr;
    return PostBuilt(CdsActionBuilders::CreateReference(containerId, objectId, &action), action, sink);
}
