#pragma once
// The player's own in-memory list of library items: the parts of a disc and the
// pictures a path play hands to the slideshow. Pages read it as a search result, list
// controls bind to it as a list data source, and the player's list consumers read it
// through IListDataSink. It keeps no current row. Row pictures are looked up in the
// list's own folder (the disc lookup's for disc parts, none for picture lists).
#include "Lumaro/library/playlists/ItemListSource.h"
#include "idl/ListDataSource.h"
#include "idl/SearchResultCollections.h"
#include "idl/SearchResultDispatch.h"
#include "platform/com/ComObject.h"

#include <string>
#include <vector>

class ItemList final : public ComObject<DispatchImpl<ISearchResult, SearchResultDispatch>,
                                        ItemListSource<IListDataSource, CurrentRow::Refused>, IListDataSink> {
public:
    explicit ItemList(std::wstring imagesFolder = {}) : imagesFolder_(std::move(imagesFolder)) {}

    void Append(ISearchResultItem* item);
    // Puts the new items in place of the old for the indexes both have, then tells the
    // bound controls that every row changed.
    void ReplaceEntries(const std::vector<ComPtr<ISearchResultItem>>& items);

    // ISearchResult, IListDataSource and IListDataSink (the shared names serve all).
    HRESULT get__NewEnum(IUnknown** ppenum) override;
    HRESULT get_Count(LONG* pc) override { return CountInto(pc); }
    HRESULT get_Item(LONG iitem, ISearchResultItem** ppItem) override;
    HRESULT get_total(LONG* pc) override { return CountInto(pc); }
    HRESULT GetItemTitle(LONG iitem, BSTR* pbstr) override { return list_.RowTitle(iitem, pbstr); }
    HRESULT GetItemSortValue(LONG iitem, LONG iSort, BSTR* pbstr) override;
    HRESULT GetItemByTitle(BSTR bstrTitle, ISearchResultItem** ppItem) override;
    HRESULT OnDestroyItem(ISearchResultItem*) override { return S_OK; }
    HRESULT Disconnect() override { return S_OK; }
    LONG GetCount() override { return list_.Count(); }
    HRESULT GetItem(LONG index, ISearchResultItem** item) override { return list_.RowItem(index, item); }

private:
    AppObject* ArtOwner() override { return nullptr; }
    std::wstring ArtFolder() override { return imagesFolder_; }

    std::wstring imagesFolder_;
};
