#pragma once
// The list-source face of a collection that holds its items (user playlists, the
// quick-access list): the rows are the entry list's items, the advised sinks are kept
// here. Source is IListDataSource or an interface that extends it. The collection adds
// IsLoading and the current row.
#include "Lumaro/library/collections/ListSinkBroadcaster.h"
#include "Lumaro/library/playlists/ItemEntryList.h"

class AppObject;

template <class Source>
class ItemListSource : public Source {
public:
    LONG GetCount() override { return list_.Count(); }
    HRESULT Advise(IItemData* sink) override
    {
        sinks_.Advise(sink);
        return S_OK;
    }
    HRESULT Unadvise(IItemData* sink) override
    {
        sinks_.Unadvise(sink);
        return S_OK;
    }
    HRESULT GetItemTitle(LONG index, BSTR* title) override { return list_.RowTitle(index, title); }
    HRESULT GetItemProperty(LONG index, const wchar_t* property, const wchar_t* attribute, BSTR* value) override
    {
        return list_.RowProperty(index, property, attribute, value);
    }
    HRESULT GetItemSortValue(LONG index, LONG, BSTR* value) override { return list_.RowSortValue(index, value); }
    HRESULT GetItemRes(LONG index, BSTR* res) override { return list_.RowRes(index, res); }
    HRESULT GetItemArt(LONG index, BSTR* art) override { return list_.RowArt(index, ArtOwner(), art); }

protected:
    // Whose Images folder the row pictures are found in.
    virtual AppObject* ArtOwner() = 0;

    ItemEntryList list_;
    ListSinkBroadcaster sinks_;
};
