#pragma once
// A playlist as page scripts see it: a result item (the playlist's own library object)
// that is also a list of result items. User playlists are editable; the automatic and
// read-only lists answer the editing members with a failure. _NewEnum walks Count and
// Item.
#include "idl/SearchResultItem.h"

struct ILumaroPlaylist : ISearchResultItem {
    static constexpr GUID Iid = MakeGuid("B50AEAB4-2F1B-4B44-A09A-3B92484243F3");
    using Base = ISearchResultItem;

    virtual HRESULT get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT get_Count(LONG* pc) = 0;
    virtual HRESULT get_Item(LONG iitem, ISearchResultItem** ppItem) = 0;
    virtual HRESULT GetItemTitle(LONG iitem, BSTR* pbstr) = 0;
    virtual HRESULT IsEditable(VARIANT_BOOL* pf) = 0;
    virtual HRESULT AddItem(ISearchResultItem* pinfo, VARIANT_BOOL* pfAdded) = 0;
    virtual HRESULT InsertItem(LONG iitem, ISearchResultItem* pinfo) = 0;
    virtual HRESULT RemoveItem(LONG iitem) = 0;
    virtual HRESULT RemoveAll() = 0;
    virtual HRESULT MoveItem(LONG iitem, VARIANT_BOOL fUp) = 0;
    virtual HRESULT CommitListChanges(VARIANT_BOOL fCanCreate) = 0;
    virtual HRESULT IsTempList(VARIANT_BOOL* pf) = 0;
    virtual HRESULT Disconnect() = 0;
};

inline constexpr DispatchEntry LumaroPlaylistOwnDispatch[] = {
    DispatchPropertyGet<&ILumaroPlaylist::get__NewEnum>(L"_NewEnum", DISPID_NEWENUM),
    DispatchPropertyGet<&ILumaroPlaylist::get_Count>(L"Count", 0x12c),
    DispatchPropertyGet<&ILumaroPlaylist::get_Item>(L"Item", DISPID_VALUE),
    DispatchMethod<&ILumaroPlaylist::GetItemTitle>(L"GetItemTitle", 0x12d),
    DispatchMethod<&ILumaroPlaylist::IsEditable>(L"IsEditable", 0x12e),
    DispatchMethod<&ILumaroPlaylist::AddItem>(L"AddItem", 0x12f),
    DispatchMethod<&ILumaroPlaylist::InsertItem>(L"InsertItem", 0x130),
    DispatchMethod<&ILumaroPlaylist::RemoveItem>(L"RemoveItem", 0x131),
    DispatchMethod<&ILumaroPlaylist::RemoveAll>(L"RemoveAll", 0x132),
    DispatchMethod<&ILumaroPlaylist::MoveItem>(L"MoveItem", 0x133),
    DispatchMethod<&ILumaroPlaylist::CommitListChanges>(L"CommitListChanges", 0x134),
    DispatchMethod<&ILumaroPlaylist::IsTempList>(L"IsTempList", 0x135),
    DispatchMethod<&ILumaroPlaylist::Disconnect>(L"Disconnect", 0x136),
};

inline constexpr auto LumaroPlaylistDispatch =
    JoinDispatchTables(BrowseItemDispatch, SearchResultItemOwnDispatch, LumaroPlaylistOwnDispatch);
