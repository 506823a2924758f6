// The application object's web-service results: the live list a parsing info fills, and
// the whole answer as a document. Synchronous calls wait with the UI thread's messages
// running (ScriptRequest).
#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/collections/ScriptRequest.h"
#include "Lumaro/library/collections/SearchResult.h"
#include "Lumaro/library/online/SearchResultXml.h"

HRESULT AppObject::GetWebServiceResult(BSTR bstrUrl, VARIANT_BOOL fCachable, ILumaroWebServiceResultParsingInfo* pinfo,
                                       VARIANT_BOOL fAsync, ISearchResult** ppList)
{
    if (!ppList)
        return E_POINTER;
    // The parsing info is required here: a null one is how GetWebServiceResultXML asks the manager
    // for the whole document instead of a list.
    if (!pinfo)
        return E_INVALIDARG;
    if (!manager_)
        return UPNP_E_MANAGER_NOT_READY;
    ComPtr<SearchResult> result;
    HRESULT hr = SearchResult::Create(this, result);
    ScriptRequest request;
    // Prepare runs before the manager is called, since the sink and the cancel token passed there
    // come from this request. Its flag is the reverse of fAsync: true means that the caller waits.
    if (SUCCEEDED(hr))
        hr = request.Prepare(this, !fAsync);
    if (FAILED(hr))
        return hr;
    ComPtr<IUnknown> list;
    hr = manager_->GetWebServiceResult(std::wstring(BstrView(bstrUrl)), fCachable ? TRUE : FALSE, fAsync ? TRUE : FALSE,
                                       pinfo, request.Sink(), request.Cancel(), list.GetAddressOf(), nullptr);
    ComPtr<ISortedResultList> sorted;
    if (list)
        list->QueryInterface(ISortedResultList::Iid, reinterpret_cast<void**>(sorted.GetAddressOf()));
    // Set before Finish, which may wait with messages running, so the result already has its list
    // by then. Without a list, or with one that lacks ISortedResultList, this passes null.
    result->SetList(sorted.Get());
    // Finish takes the manager's result and gives the final one. On failure *ppList is not
    // written, and the local reference to the result is dropped on return.
    if (FAILED(hr = request.Finish(hr)))
        return hr;
    *ppList = static_cast<ISearchResult*>(result.Detach());
    return S_OK;
}

HRESULT AppObject::GetWebServiceResultXML(BSTR bstrUrl, VARIANT_BOOL fCachable, VARIANT_BOOL fAsync,
                                          ISearchResultXML** ppResult)
{
    if (!ppResult)
        return E_POINTER;
    if (!manager_)
        return UPNP_E_MANAGER_NOT_READY;
    ComPtr<SearchResultXml> result;
    HRESULT hr = SearchResultXml::Create(result);
    ScriptRequest request;
    if (SUCCEEDED(hr))
        hr = request.Prepare(this, !fAsync);
    if (FAILED(hr))
        return hr;
    ComPtr<IUnknown> list;
    ComPtr<IUnknown> document;
    // The null in place of a parsing info selects the document, which comes back through the last
    // argument beside the list.
    hr = manager_->GetWebServiceResult(std::wstring(BstrView(bstrUrl)), fCachable ? TRUE : FALSE, fAsync ? TRUE : FALSE,
                                       nullptr, request.Sink(), request.Cancel(), list.GetAddressOf(),
                                       document.GetAddressOf());
    // Attached before Finish for the same reason as the list in GetWebServiceResult.
    result->Attach(list.Get(), document.Get());
    if (FAILED(hr = request.Finish(hr)))
        return hr;
    *ppResult = result.Detach();
    return S_OK;
}
