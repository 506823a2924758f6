#pragma once
// The list-source face of a collection that holds its items in an entry list (user
// playlists, the quick-access list, the usage-based automatic playlists): the rows are
// the entry list's items. Source is IListDataSource or an interface that extends it;
// ListSourceFace keeps the sinks and the current row as Current says. The collection
// adds the loading state.
#include "Lumaro/library/collections/ListSourceFace.h"
#include "Lumaro/library/playlists/ItemEntryList.h"

class AppObject;

template <class Source, CurrentRow Current>
class ItemListSource : public ListSourceFace<Source, Current> {
public:
    LONG GetCount() override { return list_.Count(); }
    HRESULT GetItemTitle(LONG index, BSTR* title) override { return list_.RowTitle(index, title); }
    HRESULT GetItemProperty(LONG index, const wchar_t* property, const wchar_t* attribute, BSTR* value) override
    {
        return list_.RowProperty(index, property, attribute, value);
    }
    HRESULT GetItemSortValue(LONG index, LONG, BSTR* value) override { return list_.RowSortValue(index, value); }
    HRESULT GetItemRes(LONG index, BSTR* res) override { return list_.RowRes(index, res); }
    HRESULT GetItemArt(LONG index, BSTR* art) override { return list_.RowArt(index, ArtFolder(), art); }

protected:
    // Whose Images folder the row pictures are found in.
    virtual AppObject* ArtOwner() = 0;
    // The folder the row pictures are found in: the owner's Images folder, unless the
    // collection keeps a folder of its own.
    virtual std::wstring ArtFolder() { return ImagesFolderOf(ArtOwner()); }

    ItemEntryList list_;
};
