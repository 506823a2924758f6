// The application object's searches and browses: Search, SearchLocalItem, BrowseItem
// and GetContainer. Each parses its texts, makes the collection that receives the
// answer and starts the manager's request on it; synchronous calls wait with the UI
// thread's messages running (ScriptRequest).
#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/collections/ContainerBrowse.h"
#include "Lumaro/library/collections/RootContainer.h"
#include "Lumaro/library/collections/ScriptRequest.h"
#include "Lumaro/library/collections/SearchResult.h"
#include "Lumaro/library/collections/UnderAllMedia.h"
#include "avvocab/UpnpSearchCriteria.h"

namespace {

// The server of a device id ("" is the program's own library): S_OK with nothing when
// the manager knows none; a manager that is not ready answers its error.
HRESULT FindServer(UpnpManager* manager, BSTR deviceId, ComPtr<IMediaServerEntry>& server)
{
    if (!manager)
        return UPNP_E_MANAGER_NOT_READY;
    const HRESULT hr = manager->FindServerByUdn(deviceId ? deviceId : L"", server.ReleaseAndGetAddressOf());
    // Failures other than "not ready" are folded into S_OK, so callers have to test the server
    // pointer as well as the result.
    return hr == UPNP_E_MANAGER_NOT_READY ? hr : S_OK;
}

struct SearchArguments {
    std::vector<SearchCriterion> criteria;
    UpnpFilterList filter;
    std::vector<SortCriterion> sort;
};

}

// Starts a search and hands back its result object. An asynchronous call returns once the request
// has started, and the list is filled through the result's slot later; a synchronous one waits in
// Finish.
HRESULT AppObject::Search(BSTR bstrSearch, BSTR bstrFilter, BSTR bstrSort, VARIANT_BOOL fAllowDuplicates,
                          VARIANT_BOOL fDisambiguateWithRes, VARIANT_BOOL fAsync, VARIANT vardispOnLoadComplete,
                          ISearchResult** ppResult)
{
    // Only a VT_DISPATCH value counts as a completion callback; a variant of another type means
    // none is passed on.
    ComPtr<IDispatch> completion;
    if (vardispOnLoadComplete.vt == VT_DISPATCH)
        completion = vardispOnLoadComplete.pdispVal;
    if (!bstrSearch || !bstrFilter || !bstrSort)
        return E_INVALIDARG;
    if (!ppResult)
        return E_POINTER;
    // All three texts are parsed before the manager is looked at, so a malformed text gives its
    // parse error even while the manager is not ready.
    SearchArguments arguments;
    HRESULT hr = ContainerBrowse::ParseFilter(bstrFilter, &arguments.filter);
    if (SUCCEEDED(hr))
        hr = UpnpSortCriteria::Parse(BstrView(bstrSort), arguments.sort);
    if (SUCCEEDED(hr))
        hr = UpnpSearchCriteria::ParseText(BstrView(bstrSearch), arguments.criteria);
    if (FAILED(hr))
        return hr;
    if (!manager_)
        return UPNP_E_MANAGER_NOT_READY;
    ComPtr<SearchResult> result;
    hr = SearchResult::Create(this, result);
    // Prepare has to succeed before the manager is called, because the request's sink and cancel
    // arguments are taken from it. Finish is given the start's own result, so a request that could
    // not start ends up in the same hr as one that failed later.
    ScriptRequest request;
    if (SUCCEEDED(hr))
        hr = request.Prepare(this, !fAsync, completion.Get());
    if (SUCCEEDED(hr))
        hr = request.Finish(manager_->StartSearch(nullptr, fAllowDuplicates ? TRUE : FALSE,
                                                  fDisambiguateWithRes ? TRUE : FALSE, std::move(arguments.criteria),
                                                  std::move(arguments.filter), std::move(arguments.sort),
                                                  request.Sink(), request.Cancel(), result->ListSlot()));
    if (FAILED(hr))
        return hr;
    *ppResult = static_cast<ISearchResult*>(result.Detach());
    return S_OK;
}

// Waits for a search and gives its first hit. S_OK does not promise an item: with no local library
// or no hit ppItem is not written, so callers should set it to null beforehand and test it.
HRESULT AppObject::SearchLocalItem(BSTR bstrSearch, ISearchResultItem** ppItem)
{
    if (!bstrSearch)
        return E_INVALIDARG;
    if (!ppItem)
        return E_POINTER;
    std::vector<SearchCriterion> criteria;
    HRESULT hr = UpnpSearchCriteria::ParseText(BstrView(bstrSearch), criteria);
    ComPtr<IMediaServerEntry> local;
    // The local entry only serves as a check that the library is there; the search below is not
    // given it. When just this check fails, hr still holds the successful parse result.
    if (FAILED(hr) || FAILED(FindServer(manager_.get(), nullptr, local)) || !local)
        return hr;
    ComPtr<SearchResult> result;
    hr = SearchResult::Create(this, result);
    ScriptRequest request;
    if (SUCCEEDED(hr))
        hr = request.Prepare(this, true);
    if (SUCCEEDED(hr))
        hr = request.Finish(manager_->StartSearch(nullptr, FALSE, FALSE, std::move(criteria), std::nullopt, {},
                                                  request.Sink(), request.Cancel(), result->ListSlot()));
    // An empty list is no error: hr is returned as it is, and item 0 is read only when it exists.
    if (FAILED(hr) || result->GetCount() <= 0)
        return hr;
    return result->GetItem(0, ppItem);
}

// Fetches one object by its id, always synchronously, since the item itself is the return value.
// An unknown device or an empty answer gives S_OK with ppResult not written; GetContainer relies
// on this and tests for both.
HRESULT AppObject::BrowseItem(BSTR bstrDeviceId, BSTR bstrId, BSTR bstrFilter, ISearchResultItem** ppResult)
{
    if (!bstrDeviceId || !bstrFilter)
        return E_INVALIDARG;
    if (!ppResult)
        return E_POINTER;
    UpnpFilterList filter;
    HRESULT hr = ContainerBrowse::ParseFilter(bstrFilter, &filter);
    ComPtr<IMediaServerEntry> server;
    if (SUCCEEDED(hr))
        hr = FindServer(manager_.get(), bstrDeviceId, server);
    if (FAILED(hr) || !server)
        return hr;
    // This container is only a temporary receiver for the answer, so an empty header will do; just
    // its first item leaves the method.
    ComPtr<SearchResultContainer> container;
    hr = SearchResultContainer::Create(this, ContainerHeader{}, container);
    ScriptRequest request;
    if (SUCCEEDED(hr))
        hr = request.Prepare(this, true);
    if (SUCCEEDED(hr))
        hr =
            request.Finish(manager_->StartBrowse(server.Get(), std::wstring(BstrView(bstrId)), FALSE, std::move(filter),
                                                 {}, request.Sink(), request.Cancel(), container->RequestSlot()));
    if (FAILED(hr) || container->GetCount() <= 0)
        return hr;
    return container->GetItem(0, ppResult);
}

// Opens the list of servers when both ids are empty, otherwise a container on one server. The
// second path needs two requests: one for the container's own title and parent, then one for its
// children.
HRESULT AppObject::GetContainer(BSTR bstrDeviceId, BSTR bstrId, BSTR bstrFilter, BSTR bstrSort, VARIANT_BOOL fAsync,
                                ISearchResultContainer** ppContainer)
{
    ContainerBrowse::Arguments arguments;
    HRESULT hr = ContainerBrowse::ParseArguments(bstrFilter, bstrSort, ppContainer, &arguments);
    if (FAILED(hr))
        return hr;
    if (!manager_)
        return UPNP_E_MANAGER_NOT_READY;
    // Both ids must be empty to get here. A device id alone opens that server's top container, and
    // an object id alone is looked up in the program's own library.
    if (BstrView(bstrDeviceId).empty() && BstrView(bstrId).empty()) {
        ComPtr<RootContainer> root;
        hr = RootContainer::Create(this, root);
        ScriptRequest request;
        if (SUCCEEDED(hr))
            hr = request.Prepare(this, !fAsync);
        // The server list takes neither filter nor sort; those were parsed only so that bad texts
        // fail alike on both paths.
        if (SUCCEEDED(hr))
            hr = request.Finish(manager_->StartServerList(usiContentDirectory, request.Sink(), root->ListSlot()));
        if (FAILED(hr))
            return hr;
        *ppContainer = static_cast<ISearchResultContainer*>(root.Detach());
        return S_OK;
    }

    // A null device id names the program's own library, as "" does.
    const Bstr deviceId(BstrView(bstrDeviceId));
    // "0" is the id UPnP gives the root container of a content directory.
    const Bstr id(BstrView(bstrId).empty() ? std::wstring_view(L"0") : BstrView(bstrId));
    Bstr metadataFilter(L"dc:title,@parentID");
    ComPtr<ISearchResultItem> metadata;
    // This look-up waits even when fAsync is set, so messages can be handled before the children
    // are requested; fAsync governs only the second browse.
    hr = BrowseItem(deviceId.Get(), id.Get(), metadataFilter.Get(), metadata.GetAddressOf());
    if (FAILED(hr))
        return hr;
    ComPtr<IMediaServerEntry> server;
    hr = FindServer(manager_.get(), deviceId.Get(), server);
    if (FAILED(hr))
        return hr;
    // BrowseItem reports success for an unknown device, so it is here that one becomes an error.
    if (!server)
        return E_INVALIDARG;

    ContainerHeader header;
    header.id = id;
    // Without metadata the container is still opened, with the root as its parent and an empty
    // title.
    if (metadata) {
        metadata->GetParentId(&header.parentId);
        metadata->GetTitle(&header.title);
        header.underAllMedia = IsUnderAllMedia(metadata.Get());
    } else {
        header.parentId = Bstr(L"0");
        header.title = Bstr(L"");
    }
    return ContainerBrowse::Start(this, server.Get(), std::move(header), std::move(arguments), !fAsync, ppContainer);
}
