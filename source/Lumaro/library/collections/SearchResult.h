#pragma once
// The collection a search (or a web-service list) answers into. It is made empty, its
// request's result list arrives when the request starts (through ListSlot or SetList),
// and it fills while the request runs. Scripts read it by index, by title or with an
// enumerator; list controls bind to its IListDataSource and follow it row by row; other
// components read its items through IListDataSink.
//
// Positions are the request's: Count and total are 0 until the request started, and a
// position the request does not hold answers S_OK with nothing written. Items are new
// result items over a copy of the entry, held by the owner. GetItemByTitle finds the
// first loaded row with exactly that title (null finds a row without one).
// OnDestroyItem refreshes the destroyed item's server in the request, so the row leaves
// at that server's next answer. Disconnect stops the request once (the rows stay); the
// last release does it when the page did not. Used on the UI thread only.
#include "Lumaro/library/collections/RequestListSource.h"
#include "idl/ResultList.h"
#include "idl/SearchResultDispatch.h"
#include "platform/com/ComObject.h"

class SearchResult final : public ComObject<DispatchImpl<ISearchResult, SearchResultDispatch>,
                                            RequestListSource<ISortedResultList>, RequestListSinks, IListDataSink> {
public:
    // E_OUTOFMEMORY when it cannot be made.
    static HRESULT Create(AppObject* owner, ComPtr<SearchResult>& result);

    explicit SearchResult(AppObject* owner);
    ~SearchResult() override;

    // Where the manager stores the request's result list (empty before).
    ISortedResultList** ListSlot() { return request_.ReleaseAndGetAddressOf(); }
    void SetList(ISortedResultList* list) { SetRequest(list); }

    // ISearchResult
    HRESULT get__NewEnum(IUnknown** ppenum) override;
    HRESULT get_Count(LONG* pc) override { return CountInto(pc); }
    HRESULT get_Item(LONG iitem, ISearchResultItem** ppItem) override { return EntryItem(iitem, ppItem); }
    HRESULT get_total(LONG* pc) override;
    // Also the list source's title and sort value.
    HRESULT GetItemTitle(LONG iitem, BSTR* pbstr) override { return RequestListSource::GetItemTitle(iitem, pbstr); }
    HRESULT GetItemSortValue(LONG iitem, LONG iSort, BSTR* pbstr) override;
    HRESULT GetItemByTitle(BSTR bstrTitle, ISearchResultItem** ppItem) override;
    HRESULT OnDestroyItem(ISearchResultItem* pItem) override;
    HRESULT Disconnect() override { return DisconnectOnce(); }

    // IListDataSink
    LONG GetCount() override { return RequestListSource::GetCount(); }
    HRESULT GetItem(LONG index, ISearchResultItem** item) override { return EntryItem(index, item); }

private:
    RequestListSinks& Sinks() override { return *this; }
};
