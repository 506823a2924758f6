/*
 * Serves an in-memory list of items to pages and bound controls. The rows live in list_, and the
 * lookups here pass through to it; ReplaceEntries is the one change here that also notifies the
 * sinks.
 */
#include "Lumaro/player/ItemList.h"

#include "Lumaro/library/collections/EnumVariantObject.h"

#include <cwchar>

// The sinks are not told of the new row.
void ItemList::Append(ISearchResultItem* item)
{
    list_.Append(ComPtr<ISearchResultItem>(item));
}

void ItemList::ReplaceEntries(const std::vector<ComPtr<ISearchResultItem>>& items)
{
    // The row count never changes: with 5 old rows and 3 new items, rows 3 and 4 keep their old
    // items; with 7 new items the last two are ignored.
    const LONG shared = std::min(list_.Count(), static_cast<LONG>(items.size()));
    for (LONG index = 0; index < shared; ++index)
        list_.Replace(index, items[index]);
    // A second loop, so a control that reads other rows while being notified finds them already
    // replaced.
    for (LONG index = 0; index < list_.Count(); ++index)
        sinks_.ItemChanged(index);
}

HRESULT ItemList::get__NewEnum(IUnknown** ppenum)
{
    return EnumVariantObject::Create(static_cast<ISearchResult*>(this), ppenum);
}

HRESULT ItemList::get_Item(LONG iitem, ISearchResultItem** ppItem)
{
    if (ppItem == nullptr)
        return S_OK;
    return list_.RowItem(iitem, ppItem);
}

// The row and the sort column are ignored; every call gets the same text.
HRESULT ItemList::GetItemSortValue(LONG, LONG, BSTR* pbstr)
{
    if (pbstr == nullptr)
        return E_POINTER;
    *pbstr = SysAllocString(L"");
    return *pbstr != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Returns the first row whose title is exactly equal, case included. A null title matches only a
// row without one. No match is also S_OK, with ppItem not written, so the caller should set it to
// null beforehand.
HRESULT ItemList::GetItemByTitle(BSTR bstrTitle, ISearchResultItem** ppItem)
{
    if (ppItem == nullptr)
        return E_POINTER;
    for (LONG index = 0; index < list_.Count(); ++index) {
        Bstr title;
        list_.RowTitle(index, &title);
        const bool match =
            bstrTitle == nullptr ? title.Get() == nullptr : title.Get() && std::wcscmp(title.Get(), bstrTitle) == 0;
        if (match)
            return list_.RowItem(index, ppItem);
    }
    return S_OK;
}
