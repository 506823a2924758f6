/*
 * Hands out a loaded XML document, but only once the request that fills it is no longer busy.
 */
#include "Lumaro/library/online/SearchResultXml.h"

HRESULT SearchResultXml::Create(ComPtr<SearchResultXml>& result)
{
    result = MakeComObject<SearchResultXml>();
    return result ? S_OK : E_OUTOFMEMORY;
}

void SearchResultXml::Attach(IUnknown* request, IUnknown* document)
{
    // Both are cleared first, so an object without the wanted interface leaves null, not the
    // earlier one.
    request_ = nullptr;
    document_ = nullptr;
    if (request)
        request->QueryInterface(ISortedResultList::Iid, reinterpret_cast<void**>(request_.GetAddressOf()));
    if (document)
        document->QueryInterface(IXMLDOMDocument::Iid, reinterpret_cast<void**>(document_.GetAddressOf()));
}

HRESULT SearchResultXml::GetXMLDoc(IXMLDOMDocument** ppxdoc)
{
    if (!ppxdoc)
        return E_POINTER;
    *ppxdoc = nullptr;
    // Without a request there is nothing to wait for, so the document is given at once.
    if (!document_ || (request_ && request_->IsBusy() != 0))
        return S_OK;
    *ppxdoc = document_.Get();
    (*ppxdoc)->AddRef();
    return S_OK;
}
