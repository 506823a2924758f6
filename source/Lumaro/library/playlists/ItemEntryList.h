#pragma once
// The entry list of the collections that hold result items (user playlists, the
// quick-access list, the usage lists), with the two things they share: taking in the
// object of a stored entry that the load request delivered, and the list-source reads
// of one row.
#include "Lumaro/library/playlists/PlaylistEntryList.h"
#include "idl/ResultList.h"
#include "idl/SearchResultItem.h"
#include "medialib/didl/MediaObject.h"
#include "platform/com/ComPtr.h"

#include <functional>
#include <string>

class AppObject;

class ItemEntryList : public PlaylistEntryList<ComPtr<ISearchResultItem>> {
public:
    // Changes the delivered object before it is wrapped (the quick-access list adds
    // the number the pending record keeps).
    using Adjust = std::function<HRESULT(MediaObject& object, const PendingEntry& pending)>;

    // The object of stored entry entryNumber arrived at the request's position: it is
    // wrapped as a result item held by owner and put in its entry's place. The item's
    // index, or -1 when the entry is not awaited or the object can't be had.
    LONG TakeArrived(IResultList* request, LONG position, LONG entryNumber, AppObject* owner,
                     const Adjust& adjust = nullptr);
    // A new result item over the request's object at position; null when there is none.
    static ComPtr<ISearchResultItem> WrapAt(IResultList* request, LONG position, AppObject* owner);
    // What the list stores: each loaded item's device id and object id.
    std::vector<StoredPlaylistEntry> StoredEntries() const;

    // The list-source reads of row index: E_INVALIDARG outside the list, E_POINTER for
    // a null out pointer. "upnp:class" without an attribute is the item's class; any
    // other property is read as "property@attribute". The sort value is empty.
    HRESULT RowTitle(LONG index, BSTR* title) const;
    HRESULT RowProperty(LONG index, const wchar_t* property, const wchar_t* attribute, BSTR* value) const;
    HRESULT RowSortValue(LONG index, BSTR* value) const;
    HRESULT RowRes(LONG index, BSTR* res) const;
    // The row's picture, looked up in that images folder.
    HRESULT RowArt(LONG index, const std::wstring& imagesFolder, BSTR* art) const;
    // The item with a reference.
    HRESULT RowItem(LONG index, ISearchResultItem** item) const;
};

// The owner's Images folder; empty without an owner.
std::wstring ImagesFolderOf(AppObject* owner);

// An item's device id and object id as a playlist stores them (empty when unknown).
StoredPlaylistEntry StoredPairOf(ISearchResultItem* item);
