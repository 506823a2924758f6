/*
 * Gives scripts a late-bound store of named VARIANT values, with a table that pairs a script name
 * and an id with a member. The index methods address one entry, while the ByName methods have no
 * argument to tell apart entries that share a name. A new member needs both a declaration and a
 * table line before scripts can reach it.
 */
#pragma once
// A bag of named values for scripts (type library LumaroUIExt): an ordered list of
// entries whose names may repeat, reachable by position or by name.
#include "platform/com/DispatchTable.h"

struct ILumaroPropertyBag : IDispatch {
    static constexpr GUID Iid = MakeGuid("937206CB-8CE6-46D0-ABBA-5D6FBFFB3FB6");

    virtual HRESULT Count(LONG* pc) = 0;
    virtual HRESULT AddProperty(BSTR bstrName, VARIANT var) = 0;
    // Takes the name along with the value, so a caller that changes just the value still has to
    // supply a name.
    virtual HRESULT SetProperty(LONG index, BSTR bstrName, VARIANT var) = 0;
    virtual HRESULT GetPropertyName(LONG index, BSTR* pbstrName) = 0;
    // By COM convention the caller owns the returned VARIANT and releases it with VariantClear.
    virtual HRESULT GetProperty(LONG index, VARIANT* pvar) = 0;
    virtual HRESULT GetPropertyByName(BSTR bstrName, VARIANT* pvar) = 0;
    virtual HRESULT SetPropertyByName(BSTR bstrName, VARIANT var) = 0;
    virtual HRESULT RemoveProperty(LONG index) = 0;
    virtual HRESULT RemovePropertyByName(BSTR bstrName) = 0;
    virtual HRESULT RemoveAll() = 0;
    virtual HRESULT Save() = 0;
};

inline constexpr DispatchEntry LumaroPropertyBagDispatch[] = {
    DispatchMethod<&ILumaroPropertyBag::Count>(L"Count", 1),
    DispatchMethod<&ILumaroPropertyBag::AddProperty>(L"AddProperty", 2),
    DispatchMethod<&ILumaroPropertyBag::SetProperty>(L"SetProperty", 3),
    DispatchMethod<&ILumaroPropertyBag::GetPropertyName>(L"GetPropertyName", 4),
    DispatchMethod<&ILumaroPropertyBag::GetProperty>(L"GetProperty", 5),
    DispatchMethod<&ILumaroPropertyBag::GetPropertyByName>(L"GetPropertyByName", 6),
    DispatchMethod<&ILumaroPropertyBag::SetPropertyByName>(L"SetPropertyByName", 7),
    DispatchMethod<&ILumaroPropertyBag::RemoveProperty>(L"RemoveProperty", 8),
    DispatchMethod<&ILumaroPropertyBag::RemovePropertyByName>(L"RemovePropertyByName", 9),
    DispatchMethod<&ILumaroPropertyBag::RemoveAll>(L"RemoveAll", 10),
    DispatchMethod<&ILumaroPropertyBag::Save>(L"Save", 11),
};
