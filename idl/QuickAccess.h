#pragma once
// Quick-access numbers as page scripts see them. ISearchResultItemQAN: the number of
// one item's media (GetValue writes nothing when it has none; SetValue with an empty
// text removes it). ILumaroQANList: every media item that has a number, in number
// order, each carrying "upnp:lmrqan"; _NewEnum walks Count and Item.
#include "idl/SearchResultItem.h"

struct ISearchResultItemQAN : IDispatch {
    static constexpr GUID Iid = MakeGuid("48FFD25D-4815-48A5-87A5-EF1DEEB0FCBA");

    virtual HRESULT GetValue(BSTR* pbstrQAN) = 0;
    virtual HRESULT SetValue(BSTR bstrQAN) = 0;
};

struct ILumaroQANList : IDispatch {
    static constexpr GUID Iid = MakeGuid("0FDAEA70-AFA2-4675-AF60-AE49E2E84493");

    virtual HRESULT get__NewEnum(IUnknown** ppEnum) = 0;
    virtual HRESULT get_Count(LONG* pc) = 0;
    virtual HRESULT get_Item(LONG iitem, ISearchResultItem** ppItem) = 0;
    virtual HRESULT GetItemTitle(LONG iitem, BSTR* pbstr) = 0;
    virtual HRESULT Disconnect() = 0;
};

inline constexpr DispatchEntry SearchResultItemQANDispatch[] = {
    DispatchMethod<&ISearchResultItemQAN::GetValue>(L"GetValue", 0x64),
    DispatchMethod<&ISearchResultItemQAN::SetValue>(L"SetValue", 0x65),
};

inline constexpr DispatchEntry LumaroQANListDispatch[] = {
    DispatchPropertyGet<&ILumaroQANList::get__NewEnum>(L"_NewEnum", DISPID_NEWENUM),
    DispatchPropertyGet<&ILumaroQANList::get_Count>(L"Count", 0x64),
    DispatchPropertyGet<&ILumaroQANList::get_Item>(L"Item", DISPID_VALUE),
    DispatchMethod<&ILumaroQANList::GetItemTitle>(L"GetItemTitle", 0x65),
    DispatchMethod<&ILumaroQANList::Disconnect>(L"Disconnect", 0x66),
};
