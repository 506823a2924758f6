#pragma once
// A usage-based automatic playlist (the most and the last played music and videos):
// the media that media-data records name, fetched from their servers in record order
// and held by the list, at most `limit` of them. Once the limit is reached the fetch is
// cancelled; an item that still arrives past it is dropped again (ItemRemoved at the
// limit). Records whose server is not known now are left out. The current row follows
// insertions and removals. UI thread only.
#include "Lumaro/library/playlists/ItemListSource.h"
#include "Lumaro/library/playlists/ListLoad.h"
#include "Lumaro/library/usage/ReadOnlyPlaylist.h"
#include "idl/ListDataSource.h"
#include "idl/ResultList.h"

#include <string>
#include <vector>

// One record's media as the fetch asks for it.
struct UsageEntry {
    std::wstring deviceId;
    std::wstring objectId;
    std::wstring title;
};

class ReadOnlyPlaylistItem final : public ReadOnlyPlaylist<ItemListSource<IListDataSource, CurrentRow::Kept>,
                                                           IResultListEvents, IItemsQueryEvents> {
public:
    // A new, empty list held by owner; null when it cannot be made.
    static ComPtr<ReadOnlyPlaylistItem> Create(AppObject* owner);

    // Fetches the entries' media (the previous load token cancelled), keeping at most
    // limit items; noWait returns the start's result, else the wait's.
    HRESULT StartFetch(std::vector<UsageEntry> entries, LONG limit, bool noWait);

    // ILumaroPlaylist
    HRESULT get_Count(LONG* pc) override { return CountInto(pc); }
    HRESULT get_Item(LONG iitem, ISearchResultItem** ppItem) override;
    HRESULT GetItemTitle(LONG iitem, BSTR* pbstr) override;
    HRESULT Disconnect() override;

    // The fetch's changes (through the relay): only arrivals count.
    HRESULT OnEntryLoaded(LONG position, LONG entryNumber) override;
    HRESULT OnItemRemoved(LONG) override { return S_OK; }
    HRESULT OnItemInserted(LONG) override { return S_OK; }
    HRESULT OnItemChanged(LONG) override { return S_OK; }

private:
    // IListDataSource: the rows come from ItemListSource; GetItemTitle above serves both faces.
    AppObject* ArtOwner() override { return Owner(); }
    LONG RowsLoading() override { return load_.IsBusy(); }

    LONG limit_ = 0;
    ListLoad load_;
};
