#pragma once
// Every media item that has a quick-access number, in number order (the library's text
// order), as GetQANList hands it to a page. Load takes a snapshot of the number records
// and fetches the media each names from its server; each item carries its number as
// "upnp:lmrqan". Records whose media id names no server (no ":") or whose media is gone
// do not appear. A list whose fetch could not start is empty and finished. It keeps no
// current row. UI thread only.
#include "Lumaro/library/playlists/ItemListSource.h"
#include "Lumaro/library/playlists/ListLoad.h"
#include "idl/ListDataSource.h"
#include "idl/QuickAccess.h"
#include "platform/com/ComObject.h"

class AppObject;

class QANList final
        : public ComObject<DispatchImpl<ILumaroQANList, LumaroQANListDispatch>,
                           ItemListSource<IListDataSource, CurrentRow::Refused>, IResultListEvents, IItemsQueryEvents> {
public:
    // Null when it cannot be made.
    static ComPtr<QANList> Create(AppObject* owner);

    // noWait returns once the fetch started, else the wait's result; the search of the
    // records always waits.
    HRESULT Load(bool noWait);

    // ILumaroQANList (GetItemTitle serves the list source too)
    HRESULT get__NewEnum(IUnknown** ppEnum) override;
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
    AppObject* ArtOwner() override { return owner_.Get(); }
    LONG RowsLoading() override { return load_.IsBusy(); }

    ComPtr<AppObject> owner_;
    ListLoad load_;
};
