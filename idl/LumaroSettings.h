/*
 * Offers settings to scripts by name, with a separate setter and getter for each value type, so
 * the caller picks the type by the method it calls. Whole property bags can be exchanged under a
 * name too, and the board's modes are reached through their own small object, by count and index.
 */
#pragma once
// The program's settings as scripts and automation clients read and change them (type
// library LumaroUIExt, the script item "settings").
#include "idl/LumaroPropertyBag.h"
#include "platform/com/DispatchTable.h"

// The progressive VGA modes of the Xcard board, in the board's order.
struct ILumaroXcardVGAModes : IDispatch {
    static constexpr GUID Iid = MakeGuid("A7D2E299-9682-47F0-8CD0-5C7B82992578");

    virtual HRESULT get_Count(LONG* pc) = 0;
    // E_INVALIDARG unless 0 <= iitem < Count.
    virtual HRESULT GetMode(LONG iitem, BSTR* pbstr) = 0;
};

inline constexpr DispatchEntry LumaroXcardVGAModesDispatch[] = {
    DispatchPropertyGet<&ILumaroXcardVGAModes::get_Count>(L"Count", 0x64),
    DispatchMethod<&ILumaroXcardVGAModes::GetMode>(L"GetMode", 0x65),
};

struct ILumaroSettings : IDispatch {
    static constexpr GUID Iid = MakeGuid("7C2E41B9-53A0-4F6D-8E17-2A9B0C3D4E55");

    virtual HRESULT SetStringValue(BSTR bstrName, BSTR bstrValue) = 0;
    // The default is an argument of each read and not a property of the setting, so two callers
    // can pass different defaults for one name.
    virtual HRESULT GetStringValue(BSTR bstrName, BSTR bstrValueDef, BSTR* pbstrValue) = 0;
    virtual HRESULT SetLongValue(BSTR bstrName, LONG lValue) = 0;
    virtual HRESULT GetLongValue(BSTR bstrName, LONG lValueDef, LONG* plValue) = 0;
    virtual HRESULT SetBoolValue(BSTR bstrName, VARIANT_BOOL fValue) = 0;
    virtual HRESULT GetBoolValue(BSTR bstrName, VARIANT_BOOL fDef, VARIANT_BOOL* pfValue) = 0;
    virtual HRESULT SetDateValue(BSTR bstrName, DATE dt) = 0;
    virtual HRESULT GetDateValue(BSTR bstrName, DATE dtDef, DATE* pdt) = 0;
    virtual HRESULT SetPropertyBag(BSTR bstrName, ILumaroPropertyBag* pbag) = 0;
    // Has no default argument, unlike the string, long, bool and date getters. By COM convention
    // the caller releases the returned interface.
    virtual HRESULT GetPropertyBag(BSTR bstrName, ILumaroPropertyBag** ppbag) = 0;
    virtual HRESULT GetXcardVGAModes(ILumaroXcardVGAModes** ppmodes) = 0;
};

// The ids 0x64 to 0x6E are 100 to 110. The modes table also uses 0x64 and 0x65, which does not
// clash because an id has meaning only within its own interface.
inline constexpr DispatchEntry LumaroSettingsDispatch[] = {
    DispatchMethod<&ILumaroSettings::SetStringValue>(L"SetStringValue", 0x64),
    DispatchMethod<&ILumaroSettings::GetStringValue>(L"GetStringValue", 0x65),
    DispatchMethod<&ILumaroSettings::SetLongValue>(L"SetLongValue", 0x66),
    DispatchMethod<&ILumaroSettings::GetLongValue>(L"GetLongValue", 0x67),
    DispatchMethod<&ILumaroSettings::SetBoolValue>(L"SetBoolValue", 0x68),
    DispatchMethod<&ILumaroSettings::GetBoolValue>(L"GetBoolValue", 0x69),
    DispatchMethod<&ILumaroSettings::SetDateValue>(L"SetDateValue", 0x6A),
    DispatchMethod<&ILumaroSettings::GetDateValue>(L"GetDateValue", 0x6B),
    DispatchMethod<&ILumaroSettings::SetPropertyBag>(L"SetPropertyBag", 0x6C),
    DispatchMethod<&ILumaroSettings::GetPropertyBag>(L"GetPropertyBag", 0x6D),
    DispatchMethod<&ILumaroSettings::GetXcardVGAModes>(L"GetXcardVGAModes", 0x6E),
};
