#pragma once
// What the library remembers of how media is used, as page scripts see it.
// ILumaroBookmarks: the bookmarks of one piece of media, in ascending time; the list
// follows the library's changes. ISearchResultItemData: the media-data record of one
// piece of media as a result item whose setters change the record and write it to the
// program's own library at once. _NewEnum walks Count and Item.
#include "idl/SearchResultItem.h"
#include "platform/com/Stream.h"

struct ILumaroBookmarks : IDispatch {
    static constexpr GUID Iid = MakeGuid("44A07407-F211-4994-94DD-DB76F10A0D2B");

    virtual HRESULT get__NewEnum(IUnknown** ppenum) = 0;
    virtual HRESULT get_Count(LONG* pc) = 0;
    virtual HRESULT get_Item(LONG iitem, ISearchResultItem** ppItem) = 0;
    virtual HRESULT GetName(LONG iitem, BSTR* pbstr) = 0;
    virtual HRESULT GetTime(LONG iitem, LONG* psec) = 0;
    virtual HRESULT SetName(LONG iitem, BSTR bstrName) = 0;
    virtual HRESULT Add(LONG sec, BSTR bstrImagePath) = 0;
    virtual HRESULT Remove(LONG iitem) = 0;
    virtual HRESULT OnDestroyItem(ISearchResultItem* pItem) = 0;
    virtual HRESULT Disconnect() = 0;
};

struct ISearchResultItemData : ISearchResultItem {
    static constexpr GUID Iid = MakeGuid("29595A2D-5B7B-4194-87E1-14DA8637AC03");
    using Base = ISearchResultItem;

    virtual HRESULT SetLongData(BSTR bstrProperty, LONG lValue, VARIANT_BOOL fAdd) = 0;
    virtual HRESULT SetDateData(BSTR bstrProperty, DATE dt) = 0;
    virtual HRESULT SetDurationData(BSTR bstrProperty, LONG lSecond) = 0;
    virtual HRESULT SetStringData(BSTR bstrProperty, BSTR bstrValue) = 0;
    virtual HRESULT SetStreamData(BSTR bstrProperty, IStream* pStream) = 0;
};

inline constexpr DispatchEntry LumaroBookmarksDispatch[] = {
    DispatchPropertyGet<&ILumaroBookmarks::get__NewEnum>(L"_NewEnum", DISPID_NEWENUM),
    DispatchPropertyGet<&ILumaroBookmarks::get_Count>(L"Count", 0x64),
    DispatchPropertyGet<&ILumaroBookmarks::get_Item>(L"Item", DISPID_VALUE),
    DispatchMethod<&ILumaroBookmarks::GetName>(L"GetName", 0x65),
    DispatchMethod<&ILumaroBookmarks::GetTime>(L"GetTime", 0x66),
    DispatchMethod<&ILumaroBookmarks::SetName>(L"SetName", 0x67),
    DispatchMethod<&ILumaroBookmarks::Add>(L"Add", 0x68),
    DispatchMethod<&ILumaroBookmarks::Remove>(L"Remove", 0x69),
    DispatchMethod<&ILumaroBookmarks::OnDestroyItem>(L"OnDestroyItem", 0x6a),
    DispatchMethod<&ILumaroBookmarks::Disconnect>(L"Disconnect", 0x6b),
};

inline constexpr DispatchEntry SearchResultItemDataOwnDispatch[] = {
    DispatchMethod<&ISearchResultItemData::SetLongData>(L"SetLongData", 0x12c),
    DispatchMethod<&ISearchResultItemData::SetDateData>(L"SetDateData", 0x12d),
    DispatchMethod<&ISearchResultItemData::SetDurationData>(L"SetDurationData", 0x12e),
    DispatchMethod<&ISearchResultItemData::SetStringData>(L"SetStringData", 0x12f),
    DispatchMethod<&ISearchResultItemData::SetStreamData>(L"SetStreamData", 0x130),
};

inline constexpr auto SearchResultItemDataDispatch =
    JoinDispatchTables(BrowseItemDispatch, SearchResultItemOwnDispatch, SearchResultItemDataOwnDispatch);
