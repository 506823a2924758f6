// The manager's request operations that start live result lists.
#include "upnp/manager/BrowseRequest.h"
#include "upnp/manager/ItemsQuery.h"
#include "upnp/manager/MediaDataQuery.h"
#include "upnp/manager/MergedSearchRequest.h"
#include "upnp/manager/RemoteQuery.h"
#include "upnp/manager/ServerListRequest.h"
#include "upnp/manager/UpnpManager.h"
#include "upnp/manager/WebServiceRequest.h"

// The offer stays at its default, Pending, even when one server is given. StartRequest therefore
// lists the request as pending and hands it every known server, and keeping to the given one is up
// to the request, which receives it in its setup. Everything but the sink and the token travels as
// the factory argument, so the callback has nothing left to do.
HRESULT UpnpManager::StartSearch(IMediaServerEntry* server, BOOL allowDuplicates, BOOL resourceKey,
                                 std::vector<SearchCriterion> searchCriteria, UpnpFilterList filter,
                                 std::vector<SortCriterion> sortCriteria, IQuerySink* sink, ICancelToken* cancel,
                                 ISortedResultList** result)
{
    // Comparing with FALSE turns any nonzero BOOL, such as 2, into true. A bare BOOL would not
    // compile here, because braces do not allow the narrowing from int to bool.
    MergedSearchRequest::Setup setup{server,
                                     allowDuplicates != FALSE,
                                     resourceKey != FALSE,
                                     std::move(searchCriteria),
                                     std::move(filter),
                                     std::move(sortCriteria)};
    RequestStart start;
    start.sink = sink;
    start.cancel = cancel;
    return StartRequest<MergedSearchRequest>(
        start, [](MergedSearchRequest&) { return S_OK; }, ISortedResultList::Iid, reinterpret_cast<void**>(result),
        std::move(setup));
}

HRESULT UpnpManager::StartBrowse(IMediaServerEntry* server, const std::wstring& objectId, BOOL browseChildren,
                                 UpnpFilterList filter, std::vector<SortCriterion> sortCriteria, IQuerySink* sink,
                                 ICancelToken* cancel, IResultList** result)
{
    BrowseRequest::Setup setup{server, objectId, browseChildren != FALSE, std::move(filter), std::move(sortCriteria)};
    RequestStart start;
    start.sink = sink;
    start.cancel = cancel;
    // A browse concerns one container on one server, so the request is offered that entry once and
    // never joins the pending list. Servers that arrive later are not offered to it.
    start.offer = RequestStart::Offer::OnlyEntry;
    start.entry = server;
    return StartRequest<BrowseRequest>(
        start, [](BrowseRequest&) { return S_OK; }, IResultList::Iid, reinterpret_cast<void**>(result),
        std::move(setup));
}

// With the Pending offer the list begins with the servers known now and is offered those that
// arrive later. The service index replaces the content directory default at the attach, and the
// token stays null because this operation takes none.
HRESULT UpnpManager::StartServerList(UpnpServiceIndex serviceIndex, IQuerySink* sink, IServerList** result)
{
    RequestStart start;
    start.serviceIndex = serviceIndex;
    start.sink = sink;
    return StartRequest<ServerListRequest>(
        start, [](ServerListRequest&) { return S_OK; }, IServerList::Iid, reinterpret_cast<void**>(result));
}

HRESULT UpnpManager::QueryMediaData(const std::wstring& mediaId, IQuerySink* sink, ICancelToken* cancel,
                                    IMediaDataResult** result)
{
    RequestStart start;
    start.sink = sink;
    start.cancel = cancel;
    // StartRequest runs this after the attach and before the first AddServer, so the criteria are
    // in place when a server is offered. Capturing by reference is enough, since the callback has
    // returned before this method does.
    auto setup = [&](MediaDataQuery& query) {
        query.SetCriteria(MediaDataQuery::BuildCriteria(mediaId));
        return S_OK;
    };
    return StartRequest<MediaDataQuery>(start, setup, IMediaDataResult::Iid, reinterpret_cast<void**>(result));
}

HRESULT UpnpManager::StartRemoteQuery(const std::wstring& location, IQuerySink* sink, ICancelToken* cancel,
                                      IResultList** result)
{
    RequestStart start;
    // The query takes its sink and token through Start instead of an attach, and it is offered no
    // servers. The callback runs under the manager lock. Because failOnSetup stays false, a
    // failure of Start is not returned: the caller still gets the result list, with the HRESULT of
    // the interface query.
    start.attach = false;
    start.offer = RequestStart::Offer::None;
    auto setup = [&](RemoteQuery& query) { return query.Start(*core_, location, sink, cancel); };
    return StartRequest<RemoteQuery>(start, setup, IResultList::Iid, reinterpret_cast<void**>(result));
}

HRESULT UpnpManager::GetWebServiceResult(const std::wstring& url, BOOL cachable, BOOL asynchronous,
                                         IUnknown* parsingInfo, IQuerySink* sink, ICancelToken* cancel,
                                         IUnknown** result, IUnknown** document)
{
    // Cleared first because StartRequest can return before it writes either pointer, for example
    // while the manager is not ready.
    if (result)
        *result = nullptr;
    if (document)
        *document = nullptr;
    RequestStart start;
    start.attach = false;
    start.offer = RequestStart::Offer::None;
    // Unlike the other operations, a failed start reaches the caller as an error, and no result
    // list is handed out.
    start.failOnSetup = true;
    auto setup = [&](WebServiceRequest& request) {
        const HRESULT hr =
            request.Start(*core_, url, document != nullptr, cachable, asynchronous, parsingInfo, sink, cancel);
        // Start has created the document by now but has not loaded it; the body arrives later
        // through a window message. The caller gets its own reference from this query.
        if (SUCCEEDED(hr) && document)
            return request.Document()->QueryInterface(IXMLDOMDocument::Iid, reinterpret_cast<void**>(document));
        return hr;
    };
    return StartRequest<WebServiceRequest>(start, setup, ISortedResultList::Iid, reinterpret_cast<void**>(result));
}

HRESULT UpnpManager::StartItemsQuery(const std::vector<std::wstring>& udns, const std::vector<std::wstring>& objectIds,
                                     IQuerySink* sink, ICancelToken* cancel, IResultList** result)
{
    RequestStart start;
    start.attach = false;
    start.offer = RequestStart::Offer::None;
    // The query sets itself up from the pairs, so it needs neither attach nor offer. As
    // failOnSetup is false, the HRESULT of Setup is dropped and the caller still gets the list.
    auto setup = [&](ItemsQuery& query) { return query.Setup(core_, udns, objectIds, sink, cancel); };
    return StartRequest<ItemsQuery>(start, setup, IResultList::Iid, reinterpret_cast<void**>(result));
}
