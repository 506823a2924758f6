#pragma once
// A search-based automatic playlist (favourite and new music and videos): its rows are
// the live result list of a library search over every server, read from the request.
// The current row follows the list's changes: a removal before it moves it up, an
// insertion at or before it moves it down, a row moved past it swaps with it; every
// change is then told to the advised list sinks, moves also when the current row stays.
// A list whose search could not start is empty and finished; its Item and list-source
// reads answer E_INVALIDARG. UI thread only.
#include "Lumaro/library/collections/ListSourceFace.h"
#include "Lumaro/library/items/TickObject.h"
#include "Lumaro/library/playlists/LoadEventsRelay.h"
#include "Lumaro/library/usage/ReadOnlyPlaylist.h"
#include "avvocab/UpnpSortCriteria.h"
#include "idl/PlaylistDataSource.h"
#include "idl/ResultList.h"
#include "idl/UpnpAvTypes.h"

#include <vector>

class AutoPlaylistItem final
        : public ReadOnlyPlaylist<ListSourceFace<IPlaylistDataSource, CurrentRow::Kept>, IResultListEvents> {
public:
    // A new, empty list held by owner; null when it cannot be made.
    static ComPtr<AutoPlaylistItem> Create(AppObject* owner);
    ~AutoPlaylistItem() override;

    // Starts the search (a previous one's token is cancelled); noWait returns the start's
    // result, else the wait's (E_ABORT when the user cancelled).
    HRESULT StartSearch(std::vector<SearchCriterion> criteria, std::vector<SortCriterion> sort, bool noWait);

    // ILumaroPlaylist
    HRESULT get_Count(LONG* pc) override { return CountInto(pc); }
    HRESULT get_Item(LONG iitem, ISearchResultItem** ppItem) override;
    HRESULT GetItemTitle(LONG iitem, BSTR* pbstr) override;
    HRESULT Disconnect() override;

    // IListDataSource
    LONG GetCount() override { return request_ ? request_->GetCount() : 0; }
    HRESULT GetItemProperty(LONG index, const wchar_t* property, const wchar_t* attribute, BSTR* value) override;
    HRESULT GetItemSortValue(LONG index, LONG sortIndex, BSTR* value) override;
    HRESULT GetItemRes(LONG index, BSTR* res) override;
    HRESULT GetItemArt(LONG index, BSTR* art) override;
    HRESULT NotifyMovedUp(LONG index) override;
    HRESULT NotifyMovedDown(LONG index) override;

    // The search's changes (through the relay).
    HRESULT OnItemRemoved(LONG position) override;
    HRESULT OnItemInserted(LONG position) override;
    HRESULT OnItemChanged(LONG position) override;

private:
    LONG RowsLoading() override { return request_ ? request_->IsBusy() : 0; }

    ComPtr<ISortedResultList> request_;
    ComPtr<LoadEventsRelay> relay_;
    ComPtr<TickObject> searchToken_;
    bool disconnected_ = false;
};
