#pragma once
// The installed filters of one role, sorted by name, as the settings pages list them.
#include "platform/com/DispatchTable.h"

// The roles a page asks for.
enum DirectShowFilterRole : LONG {
    fltAll = 0,
    fltAudioRenderer = 1,
    fltDVDNavigator = 2,
    fltSource = 3,
    fltTransform = 4,
};

struct ILumaroDirectShowFilterList : IDispatch {
    static constexpr GUID Iid = MakeGuid("E6A7BA32-D459-485A-963A-C0AD34A0F844");

    virtual HRESULT get_Count(LONG* count) = 0;
    // E_INVALIDARG outside 0..Count-1.
    virtual HRESULT GetFilterName(LONG index, BSTR* name) = 0;
    // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", upper case, without braces.
    virtual HRESULT GetFilterCLSID(LONG index, BSTR* clsid) = 0;
    virtual HRESULT GetFilterDMOCAT(LONG index, BSTR* category) = 0;
};

inline constexpr DispatchEntry LumaroDirectShowFilterListDispatch[] = {
    DispatchPropertyGet<&ILumaroDirectShowFilterList::get_Count>(L"Count", 1),
    DispatchMethod<&ILumaroDirectShowFilterList::GetFilterName>(L"GetFilterName", 2),
    DispatchMethod<&ILumaroDirectShowFilterList::GetFilterCLSID>(L"GetFilterCLSID", 3),
    DispatchMethod<&ILumaroDirectShowFilterList::GetFilterDMOCAT>(L"GetFilterDMOCAT", 4),
};
