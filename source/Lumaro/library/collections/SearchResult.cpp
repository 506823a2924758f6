/*
 * Answers a script's reads of a search from the request's live result list, which may not be there
 * yet. Reads without a request give zero or nothing, with S_OK. Rows become items through the
 * shared list source, and a destroyed item is reported back to the request.
 */
#include "Lumaro/library/collections/SearchResult.h"

#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/collections/EnumVariantObject.h"
#include "Lumaro/library/collections/RequestRefresh.h"

#include <cwchar>

HRESULT SearchResult::Create(AppObject* owner, ComPtr<SearchResult>& result)
{
    result = MakeComObject<SearchResult>(owner);
    return result ? S_OK : E_OUTOFMEMORY;
}

SearchResult::SearchResult(AppObject* owner)
{
    owner_ = owner;
}

SearchResult::~SearchResult()
{
    Disconnect();
}

HRESULT SearchResult::get__NewEnum(IUnknown** ppenum)
{
    return EnumVariantObject::Create(static_cast<ISearchResult*>(this), ppenum);
}

HRESULT SearchResult::get_total(LONG* pc)
{
    // This is the request's own figure for all matches, so it can exceed the count of rows loaded
    // so far.
    if (!pc)
        return E_POINTER;
    *pc = request_ ? request_->GetTotalMatches() : 0;
    return S_OK;
}

HRESULT SearchResult::GetItemSortValue(LONG iitem, LONG iSort, BSTR* pbstr)
{
    if (!pbstr)
        return E_POINTER;
    return request_ ? request_->GetSortKey(iitem, iSort, pbstr) : S_OK;
}

// Walks the rows loaded so far: a row not loaded yet has no title to compare.
HRESULT SearchResult::GetItemByTitle(BSTR bstrTitle, ISearchResultItem** ppItem)
{
    if (!ppItem)
        return E_POINTER;
    const LONG count = GetCount();
    // Count is 0 until a request is there, so the loop body can use request_ without a check.
    for (LONG i = 0; i < count; ++i) {
        Bstr title;
        request_->GetTitle(i, &title);
        // The comparison is case-sensitive: "Abba" does not find "abba". A null argument matches
        // only a row whose title is null.
        const bool match = !bstrTitle ? !title.Get() : title.Get() && std::wcscmp(title.Get(), bstrTitle) == 0;
        if (match)
            return get_Item(i, ppItem);
    }
    // No match is a success too, with ppItem left as the caller set it.
    return S_OK;
}

HRESULT SearchResult::OnDestroyItem(ISearchResultItem* pItem)
{
    if (!Disconnected())
        RequestRefresh::ItemOrigin(request_.Get(), pItem);
    return S_OK;
}
