#pragma once
// The whole-document answer of a web service (ISearchResultXML): it holds the request and
// the document the request loads, and hands the document out once the request is done;
// before that (an asynchronous call still loading) it answers null.
#include "idl/ResultList.h"
#include "idl/SearchResultXml.h"
#include "platform/com/ComObject.h"

class SearchResultXml final : public ComObject<DispatchImpl<ISearchResultXML, SearchResultXmlDispatch>> {
public:
    // E_POINTER for a null out pointer, E_OUTOFMEMORY.
    static HRESULT Create(ComPtr<SearchResultXml>& result);

    // The request's result list (its busy state) and the document it fills.
    void Attach(IUnknown* request, IUnknown* document);

    // E_POINTER for a null out pointer; S_OK with null while the answer is loading.
    HRESULT GetXMLDoc(IXMLDOMDocument** ppxdoc) override;

private:
    ComPtr<ISortedResultList> request_;
    ComPtr<IXMLDOMDocument> document_;
};
