#pragma once
// The user's own playlist ("object.item.playlistext"): a result item whose entries,
// stored in "upnp:lmrplaylistdata", may name objects of any media server. It also opens
// playlist containers and movie sets (their children) and playlist files (the entries a
// remote query reads) read-only: on those every edit fails with E_FAIL and a commit
// writes nothing.
//
// Loading fills the items as the load request delivers them; stored entries whose
// objects never arrive (an offline server) keep their stored pair and are written back
// unchanged. Edits are reported to the advised list sinks after the rows changed, and the
// current row follows the row it named. A commit writes the entries in list order; a
// playlist not yet in the library is created in the own library's "Extended Playlists"
// container (through the first server entry) when the caller allows it.
//
// UI thread only. The waits (a synchronous Load, the create of CommitListChanges) run
// other page code; a page may edit or disconnect the playlist from inside them.
#include "Lumaro/library/items/ResultItem.h"
#include "Lumaro/library/playlists/ItemListSource.h"
#include "Lumaro/library/playlists/ListLoad.h"
#include "idl/LumaroPlaylist.h"
#include "idl/PlaylistDataSource.h"

#include <string>

class UserPlaylistItem final : public ResultItem<ILumaroPlaylist, LumaroPlaylistDispatch,
                                                 ItemListSource<IPlaylistDataSource, CurrentRow::Kept>,
                                                 IResultListEvents, IItemsQueryEvents> {
public:
    // A new, empty playlist held by owner; null when it cannot be made.
    static ComPtr<UserPlaylistItem> Create(AppObject* owner);

    // A playlist made by a page: editable, named (an empty name gives an empty title).
    // With a name it is stored at once (CommitListChanges(true)'s result); without, it
    // stays a temporary list in memory until a commit that may create it.
    HRESULT InitNew(const std::wstring& name);
    // (Re)loads the list of the playlist's object; noWait returns once the request
    // started, else the wait's result.
    HRESULT Load(bool noWait);
    // Records the entries as the pending change of "upnp:lmrplaylistdata" (editable
    // playlists only).
    HRESULT SerializeData();

    // ILumaroPlaylist
    HRESULT get__NewEnum(IUnknown** ppEnum) override;
    HRESULT get_Count(LONG* pc) override { return CountInto(pc); }
    HRESULT get_Item(LONG iitem, ISearchResultItem** ppItem) override;
    HRESULT GetItemTitle(LONG iitem, BSTR* pbstr) override;
    HRESULT IsEditable(VARIANT_BOOL* pf) override;
    HRESULT AddItem(ISearchResultItem* pinfo, VARIANT_BOOL* pfAdded) override;
    HRESULT InsertItem(LONG iitem, ISearchResultItem* pinfo) override;
    HRESULT RemoveItem(LONG iitem) override;
    HRESULT RemoveAll() override;
    HRESULT MoveItem(LONG iitem, VARIANT_BOOL fUp) override;
    HRESULT CommitListChanges(VARIANT_BOOL fCanCreate) override;
    HRESULT IsTempList(VARIANT_BOOL* pf) override;
    HRESULT Disconnect() override;

    // IListDataSource: the rows come from ItemListSource; GetItemTitle above serves both faces.
    HRESULT NotifyMovedUp(LONG index) override;
    HRESULT NotifyMovedDown(LONG index) override;

    // The load request's changes (through the relay).
    HRESULT OnEntryLoaded(LONG position, LONG entryNumber) override;
    HRESULT OnItemRemoved(LONG position) override;
    HRESULT OnItemInserted(LONG position) override;
    HRESULT OnItemChanged(LONG position) override;

private:
    AppObject* ArtOwner() override { return Owner(); }
    LONG RowsLoading() override { return load_.IsBusy(); }
    // The current row follows an inserted or removed row.
    void RowInserted(LONG index);
    void RowRemoved(LONG index);
    HRESULT LoadStoredEntries(bool noWait);
    HRESULT LoadChildren(bool noWait);
    HRESULT LoadPlaylistFile(bool noWait);
    HRESULT CreateInLibrary();

    ListLoad load_;
    bool editable_ = true;
    bool temporary_ = false;
};
